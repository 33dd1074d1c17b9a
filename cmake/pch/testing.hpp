// The test framework's headers, which nearly every test file includes.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
