// The host's loggers and sinks: names, line shapes, printf entries, captures,
// the stderr and file sinks, and the logging configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Host/KynClientFx/HostLogging.h"
#include "support/TextFile.h"

namespace {

// Exercises the host's logging from the call on a logger to the places a line can end up: captures
// in memory, stderr and a file. Tests read back what was written, in full, so the line format of
// severity, logger name and text is part of what they fix. The stderr level and the file sink are
// shared by the whole process, so a test that changes them has to restore them. Temporary files
// carry the process id in their names, which keeps test processes running side by side apart.
std::string TempPath(char const* name) {
  return (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()))).string();
}

// Sends stderr to a file while it lives and restores the sink settings after.
class StderrToFile {
 public:
  // Earlier output is flushed first so that it still goes to the old target. A duplicate of
  // descriptor 2 is kept for the way back.
  explicit StderrToFile(std::string path) : m_path(std::move(path)) {
    std::fflush(stderr);
    m_saved = dup(2);
    FILE* file = std::fopen(m_path.c_str(), "w");
    dup2(fileno(file), 2);
    // Descriptor 2 now refers to the file on its own, so the stream that opened it can be closed.
    std::fclose(file);
  }
  // Flushes while descriptor 2 still points to the file, then puts the saved one back. The sink
  // settings are reset too, so a test may end at any level or with the sink off.
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    std::remove(m_path.c_str());
    HostLogging::EnableStderr(true);
    HostLogging::SetStderrLevel(NativeSeverity::LOG_INFO);
  }
  std::string Text() const {
    // Brings buffered output into the file before it is read.
    std::fflush(stderr);
    return ReadWholeFile(m_path);
  }

 private:
  std::string m_path;
  int m_saved;
};

TEST(HostLoggers, SameNameGivesTheSameLoggerFromAnyThread) {
  NativeLogger* first = &LoggingManager::GetLogger(L"Tollan.Clustrel");
  EXPECT_EQ(first, &LoggingManager::GetLogger(L"Tollan.Clustrel"));
  EXPECT_NE(first, &LoggingManager::GetLogger(L"Tollan.Clustrel.GeneratedClxManager"));

  // Each thread writes only its own slot, so no lock is needed; the slots are read after the
  // threads have been joined.
  std::vector<NativeLogger*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &LoggingManager::GetLogger(L"Test.Shared.Name"); });
  for (std::thread& t : threads) t.join();
  for (NativeLogger* logger : seen) EXPECT_EQ(seen[0], logger);
}

TEST(HostLoggers, LinesCarrySeverityLoggerAndText) {
  HostLogging::Capture capture;
  NativeLogger& logger = LoggingManager::GetLogger(L"Tollan.Clustrel");
  logger.error("e");
  logger.warning("w");
  logger.info("i");
  logger.debug("d");
  LoggingManager::GetLogger(L"NvJsonCpp").errorv("%d", 7);

  std::vector<Utf8String> formatted;
  for (HostLogging::Line const& line : capture.Lines()) formatted.push_back(line.Format());
  EXPECT_EQ((std::vector<Utf8String>{"ERROR Tollan.Clustrel: e", "WARNING Tollan.Clustrel: w", "INFO Tollan.Clustrel: i",
                                     "DEBUG Tollan.Clustrel: d", "ERROR NvJsonCpp: 7"}),
            formatted);
}

TEST(HostLoggers, PrintfEntriesReadNarrowStringsAndAnyLength) {
  HostLogging::Capture capture;
  NativeLogger& logger = LoggingManager::GetLogger(L"NvJsonCpp");
  logger.errorv("JSON ERROR - required member \"%hs\" not found on \"%hs\" object", "id", "Obj");
  // Width 5 pads "ab" on the left, -4 pads "c" on the right, and a precision of 2 cuts "xyz" to
  // "xy".
  logger.infov("[%5hs|%-4s|%.2hs] %d%%", "ab", "c", "xyz", 50);
  logger.debugv("100%% %hs", "sure");
  logger.errorv("keeps %%hs literal");
  // Long enough to show that the text is not cut to some fixed buffer size.
  std::string const longText(100000, 'x');
  logger.infov("<%s>", longText.c_str());

  std::vector<Utf8String> const texts = capture.Texts();
  ASSERT_EQ(5u, texts.size());
  EXPECT_EQ("JSON ERROR - required member \"id\" not found on \"Obj\" object", texts[0]);
  EXPECT_EQ("[   ab|c   |xy] 50%", texts[1]);
  EXPECT_EQ("100% sure", texts[2]);
  EXPECT_EQ("keeps %hs literal", texts[3]);
  EXPECT_EQ("<" + longText + ">", texts[4]);
  EXPECT_EQ(NativeSeverity::LOG_DEBUG, capture.Lines()[2].severity);
}

TEST(HostLoggers, PlainTextsAreNeverUsedAsFormats) {
  HostLogging::Capture capture;
  // These conversions have no arguments, so using the text as a format would read or write
  // arbitrary memory.
  LoggingManager::GetLogger(L"Tollan.Clustrel").error("50% %s %n %d");
  EXPECT_EQ(std::vector<Utf8String>{"50% %s %n %d"}, capture.Texts());
}

TEST(HostCaptures, EachSeesTheLinesWrittenWhileItLives) {
  NativeLogger& logger = LoggingManager::GetLogger(L"Test.Capture");
  HostLogging::Capture outer;
  logger.info("one");
  std::vector<Utf8String> innerTexts;
  {
    // While both captures live, each gets the line: "two" shows up in the inner one and also in
    // the outer one.
    HostLogging::Capture inner;
    logger.debug("two");
    innerTexts = inner.Texts();
  }
  logger.info("three");
  EXPECT_EQ(std::vector<Utf8String>{"two"}, innerTexts);
  EXPECT_EQ((std::vector<Utf8String>{"one", "two", "three"}), outer.Texts());
  outer.Clear();
  logger.info("four");
  EXPECT_EQ(std::vector<Utf8String>{"four"}, outer.Texts());
}

TEST(HostCaptures, LinesFromManyThreadsArriveWhole) {
  HostLogging::Capture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([t] {
      NativeLogger& logger = LoggingManager::GetLogger(L"Test.Threads");
      for (int i = 0; i < 200; ++i) logger.debugv("thread %d line %d", t, i);
    });
  for (std::thread& t : threads) t.join();
  std::vector<Utf8String> const texts = capture.Texts();
  // Six threads with 200 lines each.
  ASSERT_EQ(1200u, texts.size());
  // Holds the line number expected next from each thread, as lines of different threads may mix
  // freely.
  std::vector<int> next(6, 0);
  for (Utf8String const& text : texts) {
    int t = -1, i = -1;
    // Has to stop the test on a mismatch, because t is used as an index right after.
    ASSERT_EQ(2, std::sscanf(text.c_str(), "thread %d line %d", &t, &i)) << text;
    EXPECT_EQ(next[t]++, i);   // each thread's lines in its own order
  }
}

TEST(HostStderrSink, WritesLinesAtTheChosenLevel) {
  StderrToFile redirect(TempPath("clx-stderr"));
  NativeLogger& logger = LoggingManager::GetLogger(L"Tarnwell.ClxQuery");
  logger.info("shown");
  logger.debug("hidden by default");
  HostLogging::SetStderrLevel(NativeSeverity::LOG_DEBUG);
  logger.debug("now shown");
  HostLogging::SetStderrLevel(NativeSeverity::LOG_ERROR);
  logger.warning("below error");
  // The text ends with a line feed, and the sink adds no second one.
  logger.error("dump ends with its own line feed\n");
  HostLogging::EnableStderr(false);
  logger.error("off");
  EXPECT_EQ(
      "INFO Tarnwell.ClxQuery: shown\n"
      "DEBUG Tarnwell.ClxQuery: now shown\n"
      "ERROR Tarnwell.ClxQuery: dump ends with its own line feed\n",
      redirect.Text());
}

TEST(HostFileSink, AppendsEveryLineUntilClosed) {
  std::string const path = TempPath("clx-log-file");
  {
    std::ofstream existing(path);
    existing << "earlier\n";
  }
  // Keeps the lines of this test out of the real stderr.
  StderrToFile quiet(TempPath("clx-stderr-quiet"));
  ASSERT_TRUE(HostLogging::SetFileSink(path.c_str()));
  NativeLogger& logger = LoggingManager::GetLogger(L"Tollan.Clustrel");
  logger.error("first");
  // Reaches the file although stderr hides debug lines by default, so the stderr level does not
  // apply to the file sink.
  logger.debug("debug too");
  // A null path closes the file and counts as success.
  EXPECT_TRUE(HostLogging::SetFileSink(nullptr));
  logger.error("after close");
  EXPECT_EQ("earlier\nERROR Tollan.Clustrel: first\nDEBUG Tollan.Clustrel: debug too\n", ReadWholeFile(path));
  std::remove(path.c_str());

  // The directory does not exist, so the file cannot be opened and the call reports false.
  EXPECT_FALSE(HostLogging::SetFileSink("/nonexistent-dir/x/log.txt"));
}

TEST(HostLoggingConfig, RemembersProviderAndSeverities) {
  LoggingConfig::ActivateProvider(1);
  LoggingConfig::SetSeverity(L"Performance", -5);
  EXPECT_TRUE(LoggingConfig::IsProviderActive());
  EXPECT_EQ(1, HostLogging::ActiveProviderType());
  EXPECT_EQ(-5, HostLogging::ConfiguredSeverity(L"Performance"));
  // A name that was never set gives an empty optional, which keeps it apart from a configured
  // severity of 0.
  EXPECT_FALSE(HostLogging::ConfiguredSeverity(L"Unset.Namespace").has_value());
  // Setting the same name again replaces the earlier value, so -5 becomes 2.
  LoggingConfig::SetSeverity(L"Performance", 2);
  EXPECT_EQ(2, HostLogging::ConfiguredSeverity(L"Performance"));
}

}  // namespace
