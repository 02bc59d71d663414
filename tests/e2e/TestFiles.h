#pragma once

#include "HexFixture.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Files and printed texts as the end-to-end tests compare them.
void writeFile(const QString& path, const std::string& bytes);
std::string readFile(const QString& path); // "" when it cannot be read
Bytes readImage(const QString& path);

// Every expected line appears, in the given order (other lines may come
// between); an expected line ending in '*' matches any line it begins.
::testing::AssertionResult containsInOrder(const std::string& output,
                                           const std::vector<std::string>& expected);

std::string repeat(const std::string& text, int times);
// How often `text` is in `output` (never, when it is empty).
std::size_t occurrences(const std::string& output, const std::string& text);
// Records first..last (from 1) of a fixture, as sent.
std::string records(const HexFixture& hex, std::size_t first, std::size_t last);
