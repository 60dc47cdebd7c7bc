// The names of the tests: each names one test only, and stays the same from run to run,
// so that a name picked with ctest -R or --rerun-failed is the test it was.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace vorpax {
namespace {

namespace fs = std::filesystem;

bool hasLetter(const std::string& s) {
  for (char c : s)
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return false;
}

bool lettersDigitsAndUnderscores(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::string afterLastSlash(const std::string& s) {
  return s.substr(s.rfind('/') + 1);
}

// A parameterised case is named by its generator from what it is; without a generator
// its name is the bare index of the value or type.
TEST(TestNames, ParameterisedCasesAreNamedByAGenerator) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  int parameterised = 0;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(j);
      std::string full = std::string(suite.name()) + "." + test.name();
      if (test.value_param() != nullptr) {
        ++parameterised;
        std::string name = afterLastSlash(test.name());
        EXPECT_TRUE(lettersDigitsAndUnderscores(name) && hasLetter(name)) << full;
      }
      if (test.type_param() != nullptr) {
        ++parameterised;
        std::string name = afterLastSlash(suite.name());
        EXPECT_TRUE(lettersDigitsAndUnderscores(name) && hasLetter(name)) << full;
      }
    }
  }
  EXPECT_GT(parameterised, 0);
}

TEST(TestNames, NoTwoTestsShareAName) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  std::set<std::string> seen;
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      std::string full = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
      EXPECT_TRUE(seen.insert(full).second) << full;
    }
  }
}

// The tests CTest found in this binary, as gtest_discover_tests wrote them down in the
// build directory's tests/: their names are the gtest names alone, with no printed value or type
// (whose bytes differ from run to run), and no two are the same.
TEST(TestNames, CTestNamesAreTheTestNamesAlone) {
  const char* dir = std::getenv("VORPAX_BUILD_DIR");
  if (!dir || !*dir) dir = VORPAX_BUILD_DIR;
  std::vector<fs::path> lists;
  std::error_code error;
  const fs::path listDir = fs::path(dir) / "tests";
  for (const auto& entry : fs::directory_iterator(listDir, error)) {
    std::string file = entry.path().filename().string();
    if (file.rfind("vorpax_", 0) == 0 && file.find("_tests[") != std::string::npos &&
        file.size() > 13 && file.compare(file.size() - 13, 13, "]_tests.cmake") == 0)
      lists.push_back(entry.path());
  }
  ASSERT_FALSE(lists.empty()) << "no CTest test list in " << listDir;

  for (const fs::path& list : lists) {
    std::ifstream in(list);
    ASSERT_TRUE(in) << list;
    std::set<std::string> seen;
    std::string line;
    const std::string opening = "add_test([=[";
    while (std::getline(in, line)) {
      if (line.rfind(opening, 0) != 0) continue;
      std::string::size_type end = line.find("]=]", opening.size());
      ASSERT_NE(end, std::string::npos) << line;
      std::string name = line.substr(opening.size(), end - opening.size());
      EXPECT_EQ(name.find(' '), std::string::npos) << list << ": " << name;
      EXPECT_EQ(name.find("GetParam"), std::string::npos) << list << ": " << name;
      EXPECT_EQ(name.find("TypeParam"), std::string::npos) << list << ": " << name;
      EXPECT_EQ(name.find("object <"), std::string::npos) << list << ": " << name;
      EXPECT_TRUE(seen.insert(name).second) << list << ": " << name;
    }
    EXPECT_GT(seen.size(), 0u) << list;
  }
}

}  // namespace
}  // namespace vorpax
