#pragma once
// The logging facade: log4cxx, configured from an XML file at start-up. Until
// then (and in tests) messages of level INFO and above go to standard error.
#include <filesystem>
#include <string>

#include <log4cxx/logger.h>

namespace ztlog {

// Configures log4cxx from an XML file. False when the file is missing or not a
// valid configuration; the default console set-up then stays in force.
bool Configure(const std::filesystem::path& xmlFile);

// The logger of the given name, the default set-up applied first when nothing
// was configured.
log4cxx::LoggerPtr Get(const char* name);

// The program's own logger.
inline log4cxx::LoggerPtr Morvik() { return Get("Morvik"); }
// The platform libraries' logger.
inline log4cxx::LoggerPtr Kits() { return Get("Morvik.Kits"); }

}  // namespace ztlog

// The kits' own log call, for the few places that log with a fixed location
// text rather than the source location: one line "<location> <text>" on the
// logger "Morvik.Kits". Levels: 1 error, 2 warning, 3 information, any other
// debug.
class ZtLogger
{
public:
    static void OutputDebugInfo(int level, const std::string& location, const std::string& text);
};

#define ZT_LOG_DEBUG(logger, msg) LOG4CXX_DEBUG(logger, msg)
#define ZT_LOG_INFO(logger, msg) LOG4CXX_INFO(logger, msg)
#define ZT_LOG_WARN(logger, msg) LOG4CXX_WARN(logger, msg)
#define ZT_LOG_ERROR(logger, msg) LOG4CXX_ERROR(logger, msg)
