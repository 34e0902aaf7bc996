#pragma once
// An environment variable set for the children a test starts while it lives: the
// test hooks that shorten the feeder's intervals are read from the environment.

#include <cstdlib>

namespace support {

class scoped_environment {
 public:
  scoped_environment(const char* name, const char* value) : name_(name) {
    ::setenv(name, value, 1);
  }
  ~scoped_environment() { ::unsetenv(name_); }
  scoped_environment(const scoped_environment&) = delete;
  scoped_environment& operator=(const scoped_environment&) = delete;

 private:
  const char* name_;
};

}  // namespace support
