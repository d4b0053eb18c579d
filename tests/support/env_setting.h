// SPDX-License-Identifier: Apache-2.0
// An environment variable set or unset for one scope, then put back: the
// editor a test's `edit` runs, or the $TMPDIR it meets.
#ifndef GRELM_TEST_ENV_SETTING_H
#define GRELM_TEST_ENV_SETTING_H

#include <cstdlib>
#include <string>

namespace grelm_test {

class EnvSetting {
 public:
  // `value` nullptr: unset.
  EnvSetting(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvSetting() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

}  // namespace grelm_test

#endif  // GRELM_TEST_ENV_SETTING_H
