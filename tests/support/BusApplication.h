#pragma once
// The QApplication of a test program whose window talks to the system bus:
// the private bus (UDisksMock.h) is started first, because QtDBus reads the
// system bus's address once, and the application lives from before the first
// test to after the last, going before the process's static objects do.
//
//   const testing::Environment* const kQt =
//       testing::AddGlobalTestEnvironment(new test::BusApplication("flopdex-live"));

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <utility>

#include "UDisksMock.h"

namespace flopdex::test {

class BusApplication : public testing::Environment {
 public:
  explicit BusApplication(std::string name) : m_name(std::move(name)) {}

  void SetUp() override {
    PrivateSystemBus::Instance();
    m_argv[0] = m_name.data();
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::string m_name;
  int m_argc = 1;
  char* m_argv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> m_app;
};

}  // namespace flopdex::test
