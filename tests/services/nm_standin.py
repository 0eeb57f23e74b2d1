'''A stand-in NetworkManager for the dial-up tests (a python3-dbusmock template).

scripts/services-session.sh starts it on the private system bus:
    python3 -m dbusmock --system --template tests/services/nm_standin.py -l LOG

It is python3-dbusmock's "networkmanager" template with what a real
NetworkManager does and the template lacks, as the dial-up client
(src/platform/linux/nm_network.cpp) meets it:
  - an active connection passes through "activating" (State 1) to
    "activated" (2) after ActivateMs; DeactivateConnection passes it through
    "deactivating" (3) to "deactivated" (4) after DeactivateMs and removes it
    DeactivateMs later, whether or not it has a device (the template removed
    only the ones on a device); StateChanged and PropertiesChanged are sent;
  - active-connection paths are never used twice;
  - ActivateConnection of an unknown profile fails with UnknownConnection,
    DeactivateConnection of a path that is not active with ConnectionNotActive;
  - GetSettings leaves the secrets out; GetSecrets answers them in
    NetworkManager's shape ({setting: {key: value}}), only those whose
    "<key>-flags" say they are kept by NetworkManager (0);
  - profiles have the Flags property; AddAndActivateConnection2 with persist
    "volatile" adds a profile with the volatile flag (4) that is deleted when
    its connection goes down.
Parameters (-p JSON): ActivateMs, DeactivateMs (default 300 and 150).
'''

import dbus
import dbusmock
from gi.repository import GLib

import dbusmock.templates.networkmanager as base
from dbusmock.templates.networkmanager import *  # noqa: F401,F403  pylint: disable=wildcard-import,unused-wildcard-import
from dbusmock.templates.networkmanager import (ACTIVE_CONNECTION_IFACE, CSETTINGS_IFACE, MANAGER_IFACE, MANAGER_OBJ,
                                               SETTINGS_IFACE, SETTINGS_OBJ)

SECRET_KEYS = {'password', 'pin', 'puk', 'psk', 'secrets', 'private-key', 'preshared-key'}
FLAG_UNSAVED = 0x1
FLAG_VOLATILE = 0x4

timing = {'activate': 300, 'deactivate': 150}
next_active = [0]


def load(mock, parameters):
    base.load(mock, parameters)
    timing['activate'] = int(parameters.get('ActivateMs', 300))
    timing['deactivate'] = int(parameters.get('DeactivateMs', 150))
    manager = dbusmock.get_object(MANAGER_OBJ)
    manager.activate_connection = activate_connection
    manager.deactivate_connection = deactivate_connection
    manager.add_and_activate2 = add_and_activate2
    manager.AddMethod(MANAGER_IFACE, 'AddAndActivateConnection2', 'a{sa{sv}}ooa{sv}', 'ooa{sv}',
                      'ret = self.add_and_activate2(self, args[0], args[1], args[2], args[3])')


def profiles():
    return [str(p) for p in dbusmock.get_object(SETTINGS_OBJ).Get(SETTINGS_IFACE, 'Connections')]


def set_state(path, state, only_from=None):
    if path not in dbusmock.get_objects():
        return False
    obj = dbusmock.get_object(path)
    if only_from is not None and int(obj.Get(ACTIVE_CONNECTION_IFACE, 'State')) != only_from:
        return False  # deactivated before it came up
    obj.Set(ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(state))  # sends PropertiesChanged
    obj.EmitSignal(ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu', [dbus.UInt32(state), dbus.UInt32(0)])
    return False


def activate_connection(self, conn, dev, ap):
    if str(conn) not in profiles():
        raise dbus.exceptions.DBusException(f'Connection {conn} does not exist',
                                            name=MANAGER_IFACE + '.UnknownConnection')
    name = str(next_active[0])
    next_active[0] += 1
    devices = [dev] if str(dev) != '/' else []
    path = base.AddActiveConnection(self, devices, conn, ap, name, dbus.UInt32(1))
    GLib.timeout_add(timing['activate'], set_state, path, 2, 1)
    return dbus.ObjectPath(path)


def remove_active(path):
    if path not in dbusmock.get_objects():
        return False
    manager = dbusmock.get_object(MANAGER_OBJ)
    active = dbusmock.get_object(path)
    profile = str(active.Get(ACTIVE_CONNECTION_IFACE, 'Connection'))
    for dev in active.Get(ACTIVE_CONNECTION_IFACE, 'Devices'):
        manager.SetDeviceDisconnected(dev)
    connections = manager.Get(MANAGER_IFACE, 'ActiveConnections')
    if dbus.ObjectPath(path) in connections:
        connections.remove(dbus.ObjectPath(path))
        manager.SetProperty(MANAGER_OBJ, MANAGER_IFACE, 'ActiveConnections', connections)
    manager.object_manager_emit_removed(path)
    manager.RemoveObject(path)
    if profile in profiles():
        obj = dbusmock.get_object(profile)
        if int(obj.Get(CSETTINGS_IFACE, 'Flags')) & FLAG_VOLATILE:
            obj.ConnectionDelete(obj)
    return False


def finish_deactivation(path):
    set_state(path, 4)
    GLib.timeout_add(timing['deactivate'], remove_active, path)
    return False


def deactivate_connection(self, path):
    path = str(path)
    if dbus.ObjectPath(path) not in self.Get(MANAGER_IFACE, 'ActiveConnections'):
        raise dbus.exceptions.DBusException(f'The connection {path} is not active',
                                            name=MANAGER_IFACE + '.ConnectionNotActive')
    set_state(path, 3)
    GLib.timeout_add(timing['deactivate'], finish_deactivation, path)


def add_and_activate2(self, settings, dev, specific, options):
    conn = SettingsAddConnection(dbusmock.get_object(SETTINGS_OBJ), settings)
    if str(options.get('persist', 'disk')) == 'volatile':
        dbusmock.get_object(conn).Set(CSETTINGS_IFACE, 'Flags', dbus.UInt32(FLAG_VOLATILE | FLAG_UNSAVED))
    active = activate_connection(self, conn, dev, specific)
    return (dbus.ObjectPath(conn), active, dbus.Dictionary({}, signature='sv'))


def get_settings(self):
    out = dbus.Dictionary({}, signature='sa{sv}')
    for name, setting in self.settings.items():
        out[name] = dbus.Dictionary({k: v for k, v in setting.items() if k not in SECRET_KEYS}, signature='sv')
    return out


def get_secrets(self, name):
    setting = self.settings.get(str(name), {})
    secrets = dbus.Dictionary({}, signature='sv')
    for key, value in setting.items():
        if key in SECRET_KEYS and int(setting.get(key + '-flags', 0)) == 0:
            secrets[key] = value
    return dbus.Dictionary({str(name): secrets}, signature='sa{sv}')


@dbus.service.method(SETTINGS_IFACE, in_signature='a{sa{sv}}', out_signature='o')
def SettingsAddConnection(self, connection_settings):
    '''Adds a profile as the template does, with NetworkManager's secrets and flags.'''
    path = base.SettingsAddConnection(self, connection_settings)
    obj = dbusmock.get_object(path)
    obj.ConnectionGetSettings = get_settings
    obj.ConnectionGetSecrets = get_secrets
    obj.AddProperty(CSETTINGS_IFACE, 'Flags', dbus.UInt32(0))
    return path
