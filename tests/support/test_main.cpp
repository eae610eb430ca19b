// Entry of every test program: an offscreen application object (widgets and
// the grid model need one) with the Brazilian regional settings pinned.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/os/Regional.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  os::ResetRegional();
  return RUN_ALL_TESTS();
}
