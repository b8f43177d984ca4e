#pragma once

#include <ostream>
#include <streambuf>

// An output stream that writes everything to a main stream and then to a second one.
// Nothing is buffered here, so the two streams always receive the same bytes in the
// same order. With automatic flushing the main stream is flushed after each written
// array and after each single line feed.
class TeePrintStream : public std::ostream {
  public:
    TeePrintStream(std::ostream& principal, std::ostream& segundo, bool autoFlush = false);
    ~TeePrintStream() override;

    TeePrintStream(const TeePrintStream&) = delete;
    TeePrintStream& operator=(const TeePrintStream&) = delete;

  private:
    class Buffer : public std::streambuf {
      public:
        Buffer(std::ostream& principal, std::ostream& segundo, bool autoFlush);

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char_type* s, std::streamsize n) override;
        int sync() override;

      private:
        std::ostream& principal_;
        std::ostream& segundo_;
        bool autoFlush_;
    };

    Buffer buffer_;
};
