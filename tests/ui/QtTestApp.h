#pragma once
// One QApplication for a whole test program, made before the first test and
// destroyed after the last. Including this header is enough. With
// FLOPDEX_TEST_WAYLAND=1 in the environment the program starts its own
// headless Wayland compositor first and runs on Qt's Wayland platform plugin;
// the compositor stops after the application.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "HeadlessWeston.h"

namespace flopdex::test {

class QtAppEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* wayland = std::getenv("FLOPDEX_TEST_WAYLAND");
    if (wayland != nullptr && std::string(wayland) == "1") {
      std::string why;
      m_compositor = std::make_unique<HeadlessWeston>();
      if (!m_compositor->Start(why)) FAIL() << "No Wayland compositor: " << why;
    }
    static int argc = 1;
    static char name[] = "flopdex-tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    if (m_compositor) {
      ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland");
    }
  }
  void TearDown() override {
    m_app.reset();
    m_compositor.reset();
  }

 private:
  std::unique_ptr<HeadlessWeston> m_compositor;
  std::unique_ptr<QApplication> m_app;
};

// GoogleTest owns registered environments.
inline ::testing::Environment* const kQtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace flopdex::test
