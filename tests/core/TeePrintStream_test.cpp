/*
 * Checks that TeePrintStream passes what is written to it on to two streams, the main one first,
 * and when it flushes them. Both targets write to one journal, so the order between the streams is
 * visible and not only the content of each.
 */
#include "util/TeePrintStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A stream that records what reaches it, and its flushes, in one shared journal.
class Registro : public std::streambuf {
  public:
    // The journal is held by reference and must outlive this buffer.
    Registro(std::string nombre, std::vector<std::string>& diario)
        : nombre_(std::move(nombre)), diario_(diario) {}

  protected:
    // The buffer sets up no area of its own, so a single character arrives here at once.
    int_type overflow(int_type c) override {
        diario_.push_back(nombre_ + ":" + std::string(1, traits_type::to_char_type(c)));
        return c;
    }
    // A block becomes one journal entry, which reveals whether a write was passed on whole or in
    // pieces.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        diario_.push_back(nombre_ + ":" + std::string(s, static_cast<size_t>(n)));
        return n;
    }
    // Reached when the stream is flushed; 0 reports success, so the stream stays usable.
    int sync() override {
        diario_.push_back(nombre_ + ":flush");
        return 0;
    }

  private:
    std::string nombre_;
    std::vector<std::string>& diario_;
};

struct Par {
    // Declared first because the buffers below refer to it, just as the streams refer to the
    // buffers.
    std::vector<std::string> diario;
    Registro bufPrincipal{"A", diario};
    Registro bufSegundo{"B", diario};
    std::ostream principal{&bufPrincipal};
    std::ostream segundo{&bufSegundo};
};

using Diario = std::vector<std::string>;

}  // namespace

TEST(TeePrintStream, EscribePrimeroEnElPrincipalYLuegoEnElSegundo) {
    Par p;
    {
        TeePrintStream tee(p.principal, p.segundo);
        tee.put('x');
        tee.put('\n');
        tee.write("hola", 4);
        const char datos[] = "abcdef";
        // Three characters from the third on: "cde".
        tee.write(datos + 2, 3);
        tee << "fin";
        EXPECT_EQ(p.diario, (Diario{"A:x", "B:x", "A:\n", "B:\n", "A:hola", "B:hola", "A:cde", "B:cde",
                                    "A:fin", "B:fin"}));
        p.diario.clear();
        tee.flush();
        EXPECT_EQ(p.diario, (Diario{"A:flush", "B:flush"}));
        p.diario.clear();
    }
}

TEST(TeePrintStream, ConVaciadoAutomatico) {
    Par p;
    TeePrintStream tee(p.principal, p.segundo, true);
    tee.put('x');
    tee.put('\n');
    tee.write("hola", 4);
    // With automatic flushing, a newline and a block flush the main stream before the second
    // receives the same data. A plain character flushes nothing, and the second stream is not
    // flushed at all.
    EXPECT_EQ(p.diario, (Diario{"A:x", "B:x", "A:\n", "A:flush", "B:\n", "A:hola", "A:flush", "B:hola"}));
}

TEST(TeePrintStream, AmbosRecibenLosMismosBytes) {
    std::ostringstream a, b;
    {
        // The inner scope ends the tee before the results are compared, while both targets live
        // on.
        TeePrintStream tee(a, b);
        tee << "línea " << 42 << '\n' << std::string(5000, 'z');
    }
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(a.str(), "línea 42\n" + std::string(5000, 'z'));
}
