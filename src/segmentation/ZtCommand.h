#pragma once
// The base of the geometric commands: one object per run, executed once and
// read; deleted through its virtual destructor.
class ZtCommand
{
public:
    ZtCommand() = default;
    ZtCommand(const ZtCommand&) = delete;
    ZtCommand& operator=(const ZtCommand&) = delete;
    virtual ~ZtCommand() = default;
    // Runs the command; true on success.
    virtual bool Execute() = 0;
};
