#pragma once
// One QApplication for a whole test program, made before the first test and
// destroyed after the last. Including this header is enough.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace flopdex::test {

class QtAppEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "flopdex-tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QApplication> m_app;
};

// GoogleTest owns registered environments.
inline ::testing::Environment* const kQtAppEnvironment = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace flopdex::test
