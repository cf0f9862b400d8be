#pragma once
// What a logger writes while a test runs, in a file of the test's own: a
// file appender added to the logger for the capture's life.
//
//   LogCapture log(ztlog::Kits(), temp / "kits.log", "%p|%m%n");
//   ... the code under test ...
//   const std::string text = log.Stop();   // the appender gone, the file read
//
// The thread sanitizer build lets one report pass by this class's name
// (support/tsan.supp): log4cxx closes the appender under its own mutex.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

class LogCapture
{
public:
    LogCapture(log4cxx::LoggerPtr logger, std::filesystem::path file, const std::string& pattern)
        : m_logger(std::move(logger)), m_file(std::move(file))
    {
        LOG4CXX_DECODE_CHAR(layoutPattern, pattern);
        LOG4CXX_DECODE_CHAR(name, m_file.string());
        m_appender = std::make_shared<log4cxx::FileAppender>(std::make_shared<log4cxx::PatternLayout>(layoutPattern),
                                                             name, false);
        m_logger->addAppender(m_appender);
    }
    ~LogCapture() { Stop(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Ends the capture (once) and gives what was written.
    [[gnu::noinline]] std::string Stop()
    {
        if (m_appender) {
            m_logger->removeAppender(m_appender);
            m_appender->close();
            m_appender.reset();
        }
        std::ifstream in(m_file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    log4cxx::LoggerPtr m_logger;
    std::filesystem::path m_file;
    std::shared_ptr<log4cxx::FileAppender> m_appender;
};
