#include "io/confine.h"

#include <fcntl.h>
#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace kx::io {

bool ConfineToReading(int keep) {
  if (keep != 3 && ::dup2(keep, 3) != 3) return false;
  ::close_range(4, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return false;
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::close(null);

  scmp_filter_ctx ctx = ::seccomp_init(SCMP_ACT_ALLOW);
  if (!ctx) return false;
  const uint32_t deny = SCMP_ACT_ERRNO(EPERM);
  bool ok = true;
  for (int call : {// programs, processes and threads
                   SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(clone),
                   SCMP_SYS(clone3), SCMP_SYS(ptrace), SCMP_SYS(process_vm_writev), SCMP_SYS(kill), SCMP_SYS(tkill),
                   // the network and other sockets
                   SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
                   SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(sendto), SCMP_SYS(sendmsg), SCMP_SYS(sendmmsg),
                   // the file system
                   SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2),
                   SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(rmdir), SCMP_SYS(symlink), SCMP_SYS(symlinkat),
                   SCMP_SYS(link), SCMP_SYS(linkat), SCMP_SYS(chmod), SCMP_SYS(fchmod), SCMP_SYS(fchmodat),
                   SCMP_SYS(chown), SCMP_SYS(fchown), SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(truncate),
                   SCMP_SYS(ftruncate), SCMP_SYS(mknod), SCMP_SYS(mknodat), SCMP_SYS(setxattr), SCMP_SYS(lsetxattr),
                   SCMP_SYS(fsetxattr), SCMP_SYS(utimensat), SCMP_SYS(openat2), SCMP_SYS(open_by_handle_at),
                   SCMP_SYS(creat), SCMP_SYS(memfd_create), SCMP_SYS(mount), SCMP_SYS(pivot_root), SCMP_SYS(chroot)})
    ok = ok && ::seccomp_rule_add(ctx, deny, call, 0) == 0;
  // Files open for reading only.
  for (const auto& [call, flags] : {std::pair{SCMP_SYS(open), 1u}, std::pair{SCMP_SYS(openat), 2u}}) {
    const std::pair<scmp_datum_t, scmp_datum_t> writing[] = {
        {O_ACCMODE, O_WRONLY}, {O_ACCMODE, O_RDWR}, {O_CREAT, O_CREAT}, {O_TRUNC, O_TRUNC}};
    for (const auto& [mask, value] : writing)
      ok = ok && ::seccomp_rule_add(ctx, deny, call, 1, SCMP_CMP(flags, SCMP_CMP_MASKED_EQ, mask, value)) == 0;
  }
  // Signals to itself only (an abort raises one).
  const scmp_datum_t self = static_cast<scmp_datum_t>(::getpid());
  ok = ok && ::seccomp_rule_add(ctx, deny, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
  ok = ok && ::seccomp_load(ctx) == 0;
  ::seccomp_release(ctx);
  return ok;
}

}  // namespace kx::io
