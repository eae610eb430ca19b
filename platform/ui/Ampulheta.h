#pragma once
// What long work needs of the window system without the widgets: letting
// pending window messages run, and the hourglass cursor. Data modules include
// this header, not the application's.

namespace ui {

// Lets pending window messages run (repaints during long loops).
void ProcessMessages();

// The hourglass cursor while the object lives.
class Ampulheta {
 public:
  Ampulheta();
  ~Ampulheta();
  Ampulheta(const Ampulheta&) = delete;
  Ampulheta& operator=(const Ampulheta&) = delete;
};

}  // namespace ui
