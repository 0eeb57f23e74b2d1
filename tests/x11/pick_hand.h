// The pointer of a test's own hand: XTest through a connection of its own,
// so it can act while the program's loop runs on another thread.
#pragma once

namespace kx::x11test {

class Hand {
 public:
  Hand();
  ~Hand();
  Hand(const Hand&) = delete;
  Hand& operator=(const Hand&) = delete;
  bool Ok() const { return dpy_ != nullptr; }
  void Move(int x, int y);
  // The left button.
  void Button(bool down);
  // Presses and releases the Escape key.
  void Escape();
  // Moves in `steps` steps of 15 ms, as a hand would.
  void Glide(int x0, int y0, int x1, int y1, int steps);

 private:
  void* dpy_;
};

}  // namespace kx::x11test
