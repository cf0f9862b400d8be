/*
 * Sets up log4cxx either from an XML file through Configure or, when that fails, with a console
 * appender on standard error at level INFO. ApplyDefault installs that fallback lazily, from
 * Configure's failure paths and from Get. OutputDebugInfo maps numeric levels onto the
 * "Morvik.Kits" logger.
 */
#include "ZtLogger.h"

#include <atomic>
#include <mutex>

#include <log4cxx/consoleappender.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/xml/domconfigurator.h>

namespace ztlog {

namespace {
std::once_flag g_defaultOnce;
std::atomic<bool> g_configured{false};

// Skipped once a configuration has succeeded. call_once runs the fallback at most once per
// process, and the appender check leaves any root appenders already present untouched.
void ApplyDefault()
{
    if (g_configured) return;
    std::call_once(g_defaultOnce, [] {
        auto root = log4cxx::Logger::getRootLogger();
        if (!root->getAllAppenders().empty()) return;
        auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%d{HH:mm:ss,SSS} %-5p %c - %m%n"));
        auto appender = std::make_shared<log4cxx::ConsoleAppender>(layout, LOG4CXX_STR("System.err"));
        root->addAppender(appender);
        root->setLevel(log4cxx::Level::getInfo());
    });
}
}  // namespace

bool Configure(const std::filesystem::path& xmlFile)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(xmlFile, ec)) {
        ApplyDefault();
        return false;
    }
    const auto status = log4cxx::xml::DOMConfigurator::configure(xmlFile.string());
    if (status != log4cxx::spi::ConfigurationStatus::Configured) {
        ApplyDefault();
        return false;
    }
    g_configured = true;
    return true;
}

log4cxx::LoggerPtr Get(const char* name)
{
    ApplyDefault();
    return log4cxx::Logger::getLogger(name);
}

}  // namespace ztlog

void ZtLogger::OutputDebugInfo(int level, const std::string& location, const std::string& text)
{
    const log4cxx::LoggerPtr logger = ztlog::Kits();
    const std::string line = location + " " + text;
    // Level 1 logs as error, 2 as warn and 3 as info; 0, negatives and anything above 3 log as
    // debug.
    switch (level) {
    case 1: LOG4CXX_ERROR(logger, line); break;
    case 2: LOG4CXX_WARN(logger, line); break;
    case 3: LOG4CXX_INFO(logger, line); break;
    default: LOG4CXX_DEBUG(logger, line); break;
    }
}
