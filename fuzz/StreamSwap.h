#pragma once

#include <ios>
#include <streambuf>

// Gives a standard stream another buffer for as long as the object lives, and clears the stream's
// state on the way in and out, so that one input's end of file or failed read does not reach the
// next. `StreamSwap::Null` swallows whatever is written to it.
class StreamSwap {
public:
    class Null : public std::streambuf {
    protected:
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };

    StreamSwap(std::ios& stream, std::streambuf* buffer) : stream_(stream), saved_(stream.rdbuf(buffer))
    {
        stream_.clear();
    }
    StreamSwap(const StreamSwap&) = delete;
    StreamSwap& operator=(const StreamSwap&) = delete;
    ~StreamSwap()
    {
        stream_.rdbuf(saved_);
        stream_.clear();
    }

private:
    std::ios& stream_;
    std::streambuf* saved_;
};
