#pragma once
// A fresh data folder per test, removed afterwards.
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"

namespace rd::test {}  // namespace rd::test
