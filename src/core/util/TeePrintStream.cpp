/*
 * Forwards each character, block and flush to two streams, the main one first, and reports a
 * failure to the base ostream when either stream is in a failed state.
 */
#include "TeePrintStream.h"

TeePrintStream::Buffer::Buffer(std::ostream& principal, std::ostream& segundo, bool autoFlush)
    : principal_(principal), segundo_(segundo), autoFlush_(autoFlush) {}

TeePrintStream::Buffer::int_type TeePrintStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char_type ch = traits_type::to_char_type(c);
    principal_.put(ch);
    if (autoFlush_ && ch == '\n') principal_.flush();
    segundo_.put(ch);
    return (principal_ && segundo_) ? c : traits_type::eof();
}

std::streamsize TeePrintStream::Buffer::xsputn(const char_type* s, std::streamsize n) {
    principal_.write(s, n);
    if (autoFlush_) principal_.flush();
    segundo_.write(s, n);
    return (principal_ && segundo_) ? n : 0;
}

int TeePrintStream::Buffer::sync() {
    principal_.flush();
    segundo_.flush();
    return (principal_ && segundo_) ? 0 : -1;
}

TeePrintStream::TeePrintStream(std::ostream& principal, std::ostream& segundo, bool autoFlush)
    : std::ostream(nullptr), buffer_(principal, segundo, autoFlush) {
    // The base ostream is constructed before buffer_, so it starts with no buffer; attaching it
    // here also clears the bad state that a null buffer leaves.
    rdbuf(&buffer_);
}

TeePrintStream::~TeePrintStream() {
    flush();
}
