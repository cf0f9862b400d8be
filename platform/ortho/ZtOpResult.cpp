/*
 * Maps each operation status to a short name for log lines, with "unknown" for any other value.
 */
#include "ZtOpResult.h"

const char* ZtOpStatusName(ZtOpStatus status)
{
    switch (status)
    {
    case ZtOpStatus::Ok: return "ok";
    case ZtOpStatus::InvalidInput: return "invalid input";
    case ZtOpStatus::Failed: return "failed";
    }
    return "unknown";
}
