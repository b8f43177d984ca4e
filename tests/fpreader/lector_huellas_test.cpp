/*
 * Checks the reader library through its C interface, using a simulated device whose finger presses
 * are files in a spool folder. The fixture configures the library, starts it, opens the device and
 * creates a template cache; its helpers then write presses, read them into templates, merge three
 * into an enrolment and look templates up in the cache. The library is loaded once per process, so
 * its settings outlive a test, and the fixture resets those that change how presses are read.
 * Tests that close or reopen the device must leave the current handle in the fixture, because the
 * teardown closes that one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BibliotecaPrueba.h"
#include "PlantillaPrueba.h"

namespace fs = std::filesystem;

namespace {

using Bufer = std::array<uint8_t, LHD_TEMPLATE_MAX>;

// Reads four bytes as a little-endian integer: {1, 0, 0, 0} gives 1. The top byte is widened to
// unsigned first, because shifting a value of 128 or more by 24 does not fit in a signed int.
int32_t entero(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// A reader opened on a spool folder of its own; closed again after each test.
class Lector : public ::testing::Test {
protected:
    BibliotecaPrueba& L = BibliotecaPrueba::get();
    fs::path spool;
    // Handle of the open device, 0 for none. A test that reopens the reader stores the new handle
    // here so that the helpers and TearDown use it.
    int64_t dispositivo = 0;
    int64_t cache = 0;
    int32_t ancho = 0, alto = 0;
    std::vector<uint8_t> imagen;

    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's spool.
        spool = fs::temp_directory_path() / ("lhd-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(spool);
        fs::create_directories(spool);
        ASSERT_EQ(L.Configure("spool", spool.c_str()), LHD_OK);
        // A null value lifts a setting, so nothing that an earlier test configured in this process
        // carries over.
        ASSERT_EQ(L.Configure("noDevice", nullptr), LHD_OK);
        ASSERT_EQ(L.Configure("readFailureEvery", nullptr), LHD_OK);
        ASSERT_EQ(L.Init(), LHD_OK);
        dispositivo = L.OpenDevice(0);
        ASSERT_NE(dispositivo, 0);
        ancho = parametro(LHD_PARAM_IMAGE_WIDTH);
        alto = parametro(LHD_PARAM_IMAGE_HEIGHT);
        // AcquireFingerprint receives no size for the image, so the buffer must hold width times
        // height bytes, one per pixel, before the first read.
        imagen.assign(static_cast<size_t>(ancho) * alto, 0);
        cache = L.DBInit();
        ASSERT_NE(cache, 0);
        ASSERT_EQ(L.DBSetParameter(cache, LHD_DB_PARAM_SECURITY, 0), LHD_OK);
    }

    // Runs even when an ASSERT stopped SetUp or the test halfway, so results are not checked here:
    // some handles may still be 0 or already closed.
    void TearDown() override {
        L.DBFree(cache);
        L.CloseDevice(dispositivo);
        L.Terminate();
        L.Configure("readFailureEvery", nullptr);
        fs::remove_all(spool);
    }

    int32_t parametro(int32_t codigo) {
        uint8_t v[4] = {};
        // Goes in as the buffer's capacity and comes back as the number of bytes written.
        int32_t n[1] = {4};
        EXPECT_EQ(L.GetParameters(dispositivo, codigo, v, n), LHD_OK);
        EXPECT_EQ(n[0], 4);
        return entero(v);
    }

    // Writes a press file whose content is the finger's name. The counter runs on through all
    // tests of the process, and the eight padded digits make name order equal press order:
    // 00000009 sorts before 00000010, where plain 9 would sort after 10.
    fs::path pulsar(const std::string& dedo) {
        static int n = 0;
        char nombre[32];
        std::snprintf(nombre, sizeof nombre, "%08d.press", ++n);
        // The stream is a temporary, destroyed at the end of the statement, so the file is written
        // and closed before the path is returned.
        std::ofstream(spool / nombre) << dedo << "\n";
        return spool / nombre;
    }

    // One press of the finger, read.
    Bufer leer(const std::string& dedo) {
        pulsar(dedo);
        Bufer t{};
        int32_t longitud[1] = {LHD_TEMPLATE_MAX};
        EXPECT_EQ(L.AcquireFingerprint(dispositivo, imagen.data(), t.data(), longitud), LHD_OK);
        EXPECT_GT(longitud[0], 0);
        EXPECT_LE(longitud[0], LHD_TEMPLATE_MAX);
        return t;
    }

    // Three presses of the finger, merged.
    Bufer inscribir(const std::string& dedo) {
        // Each template comes from a press of its own. The spool must hold no older unread press,
        // or leer would return that finger instead.
        const Bufer a = leer(dedo), b = leer(dedo), c = leer(dedo);
        Bufer f{};
        int32_t longitud[1] = {LHD_TEMPLATE_MAX};
        EXPECT_EQ(L.DBMerge(cache, a.data(), b.data(), c.data(), f.data(), longitud), LHD_OK) << dedo;
        return f;
    }

    int32_t identificar(const Bufer& t, int32_t* id) {
        // Starts at -1, an id that no test adds, so a leftover value cannot pass for a match.
        int32_t ids[1] = {-1}, puntaje[1] = {0};
        const int32_t r = L.DBIdentify(cache, t.data(), ids, puntaje);
        *id = ids[0];
        return r;
    }
};

TEST_F(Lector, ElDispositivoAbiertoDaSuTamanoDeImagenYSuSerie) {
    EXPECT_GT(ancho, 0);
    EXPECT_GT(alto, 0);
    EXPECT_EQ(L.GetDeviceCount(), 1);
    EXPECT_EQ(L.OpenDevice(0), 0) << "one reader is opened once";

    uint8_t serie[64] = {};
    int32_t n[1] = {64};
    ASSERT_EQ(L.GetParameters(dispositivo, LHD_PARAM_SERIAL, serie, n), LHD_OK);
    // The reported length counts the closing zero as well, hence the + 1.
    EXPECT_EQ(static_cast<size_t>(n[0]), std::strlen(reinterpret_cast<char*>(serie)) + 1);

    uint8_t v[4];
    // A width takes four bytes, so a capacity of two has to be refused.
    int32_t corto[1] = {2};
    EXPECT_EQ(L.GetParameters(dispositivo, LHD_PARAM_IMAGE_WIDTH, v, corto), LHD_ERR_BUFFER_TOO_SMALL);
    int32_t cuatro[1] = {4};
    EXPECT_EQ(L.GetParameters(dispositivo, 4242, v, cuatro), LHD_ERR_NOT_SUPPORTED);
    // One past the open handle stands for a handle that was never given out.
    EXPECT_EQ(L.GetParameters(dispositivo + 1, LHD_PARAM_IMAGE_WIDTH, v, cuatro), LHD_ERR_INVALID_DEVICE);
}

TEST_F(Lector, SinInicioOSinLectorConectadoNoHayDispositivo) {
    // Undoes the fixture's own start, so the calls below meet a library that has not been
    // initialised.
    L.CloseDevice(dispositivo);
    L.Terminate();
    EXPECT_LT(L.GetDeviceCount(), 0);
    EXPECT_EQ(L.OpenDevice(0), 0);

    ASSERT_EQ(L.Configure("noDevice", "1"), LHD_OK);
    ASSERT_EQ(L.Init(), LHD_OK);
    EXPECT_EQ(L.GetDeviceCount(), 0);
    EXPECT_EQ(L.OpenDevice(0), 0);
    // Lifting the setting needs no new Init: the next OpenDevice(0) already finds the reader.
    L.Configure("noDevice", nullptr);
    EXPECT_EQ(L.OpenDevice(1), 0) << "only index 0 exists";
    // Kept in the fixture so that TearDown closes this device and not the one closed above.
    dispositivo = L.OpenDevice(0);
    EXPECT_NE(dispositivo, 0);
    EXPECT_EQ(L.Configure("clave-desconocida", "1"), LHD_ERR_INVALID_PARAM);
}

TEST_F(Lector, CadaPulsacionDelSpoolSeLeeUnaVez) {
    auto tomar = [&] {
        Bufer t{};
        int32_t n[1] = {LHD_TEMPLATE_MAX};
        return L.AcquireFingerprint(dispositivo, imagen.data(), t.data(), n);
    };
    EXPECT_EQ(tomar(), LHD_ERR_NO_FINGER);

    std::ofstream(spool / ".a-medio-escribir") << "nadie\n";
    pulsar("ana-indice-derecho");
    pulsar("beto-pulgar");
    // Its name begins with letters, so it sorts after the numbered presses and is the third one
    // read.
    std::ofstream(spool / "zz-carla.press");  // empty: named by its file name
    EXPECT_EQ(tomar(), LHD_OK);
    EXPECT_EQ(tomar(), LHD_OK);
    EXPECT_EQ(tomar(), LHD_OK);
    EXPECT_EQ(tomar(), LHD_ERR_NO_FINGER);
    EXPECT_TRUE(fs::exists(spool / ".a-medio-escribir")) << "hidden files are not presses";
    // The one entry left is the hidden file; the three presses were removed as they were read.
    EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), 1);
}

TEST_F(Lector, SoloCuentaUnaPulsacionRecienteHechaConElLectorAbierto) {
    using namespace std::chrono_literals;
    auto tomar = [&] {
        Bufer t{};
        int32_t n[1] = {LHD_TEMPLATE_MAX};
        return L.AcquireFingerprint(dispositivo, imagen.data(), t.data(), n);
    };
    // Each case makes an old press that must be ignored, then a new one that must be read despite
    // the old file still lying first in name order.
    struct Caso {
        const char* nombre;
        std::chrono::seconds edad;  // how long ago the press was made
        bool antesDeAbrir;          // made while the reader was closed, which then opens
        bool queda;                 // its file is still there afterwards, for its writer to withdraw
    };
    const Caso casos[] = {
        {"made while the reader was closed", 1s, true, true},
        {"made longer ago than a press counts", 10s, false, true},
        {"abandoned", 2min, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (c.antesDeAbrir) {
            ASSERT_EQ(L.CloseDevice(dispositivo), LHD_OK);
        }
        const fs::path vieja = pulsar("vieja");
        // The file's modification time is what gives a press its age, so moving it back stands in
        // for waiting.
        fs::last_write_time(vieja, fs::file_time_type::clock::now() - c.edad);
        if (c.antesDeAbrir) {
            dispositivo = L.OpenDevice(0);
            ASSERT_NE(dispositivo, 0);
        }
        EXPECT_EQ(tomar(), LHD_ERR_NO_FINGER);
        EXPECT_EQ(fs::exists(vieja), c.queda);
        // A press made now, whose name sorts after the old one, is read.
        const fs::path nueva = pulsar("nueva");
        EXPECT_EQ(tomar(), LHD_OK);
        EXPECT_FALSE(fs::exists(nueva));
        EXPECT_EQ(tomar(), LHD_ERR_NO_FINGER);
        // Clears the way for the next case. Where the reader already deleted the file, remove just
        // returns false.
        fs::remove(vieja);
    }
}

TEST_F(Lector, LasPulsacionesSeLeenEnOrdenDeNombre) {
    // The cache tells which finger each press was.
    pulsar("primero");
    pulsar("segundo");
    // Both presses are read before anything is enrolled: inscribir also reads from the spool, and
    // would otherwise take these two first as its own.
    const Bufer p1 = [&] {
        Bufer t{};
        int32_t n[1] = {LHD_TEMPLATE_MAX};
        EXPECT_EQ(L.AcquireFingerprint(dispositivo, imagen.data(), t.data(), n), LHD_OK);
        return t;
    }();
    const Bufer p2 = [&] {
        Bufer t{};
        int32_t n[1] = {LHD_TEMPLATE_MAX};
        EXPECT_EQ(L.AcquireFingerprint(dispositivo, imagen.data(), t.data(), n), LHD_OK);
        return t;
    }();
    ASSERT_EQ(L.DBAdd(cache, 1, inscribir("primero").data()), LHD_OK);
    ASSERT_EQ(L.DBAdd(cache, 2, inscribir("segundo").data()), LHD_OK);
    int32_t id;
    ASSERT_EQ(identificar(p1, &id), LHD_OK);
    EXPECT_EQ(id, 1);
    ASSERT_EQ(identificar(p2, &id), LHD_OK);
    EXPECT_EQ(id, 2);
}

TEST_F(Lector, ElAjusteDeFallosHaceIlegibleCadaEnesimaPulsacion) {
    // Takes effect on a reader that is already open. With "2", presses 1 and 3 are read and
    // presses 2 and 4 come back as bad captures.
    ASSERT_EQ(L.Configure("readFailureEvery", "2"), LHD_OK);
    std::vector<int32_t> resultados;
    for (int i = 0; i < 4; ++i) {
        pulsar("dedo");
        Bufer t{};
        int32_t n[1] = {LHD_TEMPLATE_MAX};
        resultados.push_back(L.AcquireFingerprint(dispositivo, imagen.data(), t.data(), n));
    }
    EXPECT_EQ(resultados, (std::vector<int32_t>{LHD_OK, LHD_ERR_BAD_CAPTURE, LHD_OK, LHD_ERR_BAD_CAPTURE}));
    EXPECT_TRUE(fs::is_empty(spool)) << "an unreadable press is consumed too";
}

TEST_F(Lector, LaImagenEsUnaYemaConCrestas) {
    // Called for the image it leaves in imagen; the template is dropped.
    leer("ana-indice-derecho");
    // The middle of the image is ridges and valleys; the corners are bare sensor.
    int oscuros = 0, claros = 0, total = 0;
    // The middle quarter of each side: for a height of 400, rows 150 to 249. Dark and light pixels
    // must each make up more than an eighth of that area, and greys from 110 to 180 count as
    // neither.
    for (int y = alto * 3 / 8; y < alto * 5 / 8; ++y) {
        for (int x = ancho * 3 / 8; x < ancho * 5 / 8; ++x) {
            const uint8_t g = imagen[static_cast<size_t>(y) * ancho + x];
            oscuros += g < 110;
            claros += g > 180;
            ++total;
        }
    }
    // Each press moves and turns the pattern at random, so allow for a darker or lighter middle.
    EXPECT_GT(oscuros, total / 8);
    EXPECT_GT(claros, total / 8);
    long esquina = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) esquina += imagen[static_cast<size_t>(y) * ancho + x];
    // The sum covers 100 pixels, so this is the mean grey of the corner, which must be nearly
    // white.
    EXPECT_GT(esquina / 100, 200);
}

TEST_F(Lector, SoloTresPulsacionesDeUnDedoSeFusionan) {
    const Bufer a1 = leer("ana"), a2 = leer("ana"), a3 = leer("ana"), b = leer("beto");
    Bufer f{};
    int32_t n[1] = {LHD_TEMPLATE_MAX};
    ASSERT_EQ(L.DBMerge(cache, a1.data(), a2.data(), a3.data(), f.data(), n), LHD_OK);
    EXPECT_GT(n[0], 0);
    EXPECT_LE(n[0], LHD_TEMPLATE_MAX);
    // Filled in again before each merge, because the call before may have overwritten the capacity
    // with a length.
    n[0] = LHD_TEMPLATE_MAX;
    EXPECT_EQ(L.DBMerge(cache, a1.data(), a2.data(), b.data(), f.data(), n), LHD_ERR_MERGE_FAILED);
    n[0] = LHD_TEMPLATE_MAX;
    // The odd finger is tried in first place as well as last, so comparing only one pair of
    // presses would not be enough to pass.
    EXPECT_EQ(L.DBMerge(cache, b.data(), a2.data(), a3.data(), f.data(), n), LHD_ERR_MERGE_FAILED);
    n[0] = 16;
    EXPECT_EQ(L.DBMerge(cache, a1.data(), a2.data(), a3.data(), f.data(), n), LHD_ERR_BUFFER_TOO_SMALL);
}

TEST_F(Lector, ElMismoDedoCoincideEntrePulsacionesYOtrosNunca) {
    // Forty fingers are enrolled under ids 100 to 139. Each is then pressed afresh and must give
    // its own id, while forty fingers that were never enrolled must match none of them.
    constexpr int kDedos = 40;
    for (int i = 0; i < kDedos; ++i) {
        ASSERT_EQ(L.DBAdd(cache, 100 + i, inscribir("empleado-" + std::to_string(i)).data()), LHD_OK);
    }
    EXPECT_EQ(L.DBCount(cache), kDedos);
    for (int i = 0; i < kDedos; ++i) {
        int32_t id;
        ASSERT_EQ(identificar(leer("empleado-" + std::to_string(i)), &id), LHD_OK) << i;
        EXPECT_EQ(id, 100 + i);
        EXPECT_EQ(identificar(leer("visitante-" + std::to_string(i)), &id), LHD_ERR_NO_MATCH) << i;
    }
}

TEST_F(Lector, LaCacheAgregaReemplazaYBorraPorId) {
    const Bufer ana = inscribir("ana"), beto = inscribir("beto");
    int32_t id;
    EXPECT_EQ(identificar(ana, &id), LHD_ERR_NO_MATCH) << "empty cache";
    ASSERT_EQ(L.DBAdd(cache, 7, ana.data()), LHD_OK);
    ASSERT_EQ(L.DBAdd(cache, 8, beto.data()), LHD_OK);
    ASSERT_EQ(L.DBAdd(cache, 7, beto.data()), LHD_OK);  // 7 now holds beto
    // Adding under an id in use replaces its template, so the count stays at two and ana, held by
    // no id any more, is not found.
    EXPECT_EQ(L.DBCount(cache), 2);
    EXPECT_EQ(identificar(ana, &id), LHD_ERR_NO_MATCH);
    // Until here 7 and 8 both hold beto; with 8 gone, 7 is the only right answer below. A second
    // delete of the same id is an error.
    ASSERT_EQ(L.DBDel(cache, 8), LHD_OK);
    EXPECT_EQ(L.DBDel(cache, 8), LHD_ERR_INVALID_PARAM);
    ASSERT_EQ(identificar(leer("beto"), &id), LHD_OK);
    EXPECT_EQ(id, 7);
    ASSERT_EQ(L.DBDel(cache, 7), LHD_OK);
    EXPECT_EQ(L.DBCount(cache), 0);
}

// Also a well-formed header and checksum over features that are all zero: such a template
// would match nothing, not even itself.
TEST_F(Lector, LoQueNoEsPlantillaSeRechaza) {
    Bufer basura{};
    // A fixed pattern (7, 38, 69 and so on, modulo 256), so that a failure repeats exactly.
    for (size_t i = 0; i < basura.size(); ++i) basura[i] = static_cast<uint8_t>(i * 31 + 7);
    Bufer alterada = leer("ana");
    // Flips a single bit of a good template, which must be enough to have it refused.
    alterada[40] ^= 0x01;
    Bufer sinRasgos = leer("ana");
    PlantillaPrueba::sinRasgos(sinRasgos.data());
    int32_t id;
    for (const Bufer* t : {&basura, &alterada, &sinRasgos}) {
        EXPECT_EQ(L.DBAdd(cache, 1, t->data()), LHD_ERR_INVALID_TEMPLATE);
        EXPECT_EQ(identificar(*t, &id), LHD_ERR_INVALID_TEMPLATE);
    }
    // Counted after all three refusals: a rejected add must leave nothing in the cache.
    EXPECT_EQ(L.DBCount(cache), 0);
    Bufer f{};
    int32_t n[1] = {LHD_TEMPLATE_MAX};
    EXPECT_EQ(L.DBMerge(cache, sinRasgos.data(), sinRasgos.data(), sinRasgos.data(), f.data(), n),
              LHD_ERR_INVALID_TEMPLATE);

    // Sealed again with its own features it is a template: only the zeros make it none.
    Bufer sellada = leer("ana");
    PlantillaPrueba::sellar(sellada.data());
    EXPECT_EQ(L.DBAdd(cache, 1, sellada.data()), LHD_OK);
}

TEST_F(Lector, UnaCacheCeroOLiberadaDaMenosSiete) {
    // A good template, so that the cache handle is the only thing wrong in the calls below.
    const Bufer t = leer("ana");
    int32_t id[1], puntaje[1], n[1] = {LHD_TEMPLATE_MAX};
    Bufer f{};
    const int64_t liberada = L.DBInit();
    ASSERT_EQ(L.DBFree(liberada), LHD_OK);
    for (int64_t c : {int64_t{0}, liberada}) {
        EXPECT_EQ(L.DBAdd(c, 1, t.data()), LHD_ERR_INVALID_CACHE);
        EXPECT_EQ(L.DBDel(c, 1), LHD_ERR_INVALID_CACHE);
        EXPECT_EQ(L.DBCount(c), LHD_ERR_INVALID_CACHE);
        EXPECT_EQ(L.DBIdentify(c, t.data(), id, puntaje), LHD_ERR_INVALID_CACHE);
        EXPECT_EQ(L.DBMerge(c, t.data(), t.data(), t.data(), f.data(), n), LHD_ERR_INVALID_CACHE);
        EXPECT_EQ(L.DBSetParameter(c, LHD_DB_PARAM_SECURITY, 0), LHD_ERR_INVALID_CACHE);
        // For the freed handle this is a second free, which must be reported as an error like the
        // other calls.
        EXPECT_EQ(L.DBFree(c), LHD_ERR_INVALID_CACHE);
    }
}

TEST_F(Lector, Base64IdaYVuelta) {
    const uint8_t texto[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    struct Caso {
        int32_t longitud;
        const char* esperado;
    };
    // Prefixes of "foobar" that cover each kind of ending: one byte over gives two padding signs,
    // two bytes give one, and whole groups of three give none.
    for (const Caso& c : {Caso{0, ""}, Caso{1, "Zg=="}, Caso{2, "Zm8="}, Caso{3, "Zm9v"}, Caso{6, "Zm9vYmFy"}}) {
        char salida[16];
        // With no output buffer the call returns the length needed, without the closing zero: 4
        // for one byte.
        EXPECT_EQ(L.BlobToBase64(texto, c.longitud, nullptr, 0), static_cast<int32_t>(std::strlen(c.esperado)));
        EXPECT_EQ(L.BlobToBase64(texto, c.longitud, salida, sizeof salida), static_cast<int32_t>(std::strlen(c.esperado)));
        EXPECT_STREQ(salida, c.esperado);
    }
    // Three bytes make four characters, but the closing zero needs a fifth place.
    char corto[4];
    EXPECT_EQ(L.BlobToBase64(texto, 3, corto, sizeof corto), LHD_ERR_BUFFER_TOO_SMALL);

    const Bufer t = leer("ana");
    // One more than the reported length, for the closing zero that the encoder writes.
    std::string b64(static_cast<size_t>(L.BlobToBase64(t.data(), LHD_TEMPLATE_MAX, nullptr, 0)) + 1, '\0');
    ASSERT_GT(L.BlobToBase64(t.data(), LHD_TEMPLATE_MAX, b64.data(), static_cast<int32_t>(b64.size())), 0);
    std::vector<uint8_t> vuelta(b64.size());
    ASSERT_EQ(L.Base64ToBlob(b64.c_str(), vuelta.data(), LHD_TEMPLATE_MAX), LHD_TEMPLATE_MAX);
    EXPECT_TRUE(std::equal(t.begin(), t.end(), vuelta.begin()));
}

TEST_F(Lector, UnTextoQueNoDecodificaDaMenosCinco) {
    // In turn: empty text, two lengths that are not a multiple of four, a character after padding,
    // too much padding, characters outside the alphabet, two texts joined, and a trailing line
    // break.
    for (const char* malo : {"", "Zg=", "Zm9", "Zg=a", "Z===", "@@@@", "Zg==Zg==", "Zm9v\n"}) {
        uint8_t bufer[16];
        EXPECT_EQ(L.Base64ToBlob(malo, bufer, sizeof bufer), LHD_ERR_INVALID_TEMPLATE) << '"' << malo << '"';
    }
    uint8_t dos[2];
    // The text is valid and holds three bytes, so the size of the buffer is the only reason to
    // refuse it.
    EXPECT_EQ(L.Base64ToBlob("Zm9v", dos, sizeof dos), LHD_ERR_BUFFER_TOO_SMALL);
}

// Bits after the last byte that are not zero: such a text ("QR==", "QUJ=") would decode to
// the bytes of another one ("QQ==", "QUI="). Of the 64 characters before the padding exactly
// those that encode zeros there are accepted, and their bytes give back their own text.
TEST_F(Lector, SoloElTextoCanonicoDecodifica) {
    static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    struct Caso {
        std::string prefijo, relleno;
        // Bits that the last character carries beyond the final whole byte. "Q" and one more
        // character make 12 bits, 8 of them used, so 4 are left over; "QU" and one more make 18,
        // with 2 left over.
        int bitsSobrantes;
    };
    for (const Caso& c : {Caso{"Q", "==", 4}, Caso{"QU", "=", 2}, Caso{"Zm9vY", "==", 4}}) {
        for (int v = 0; v < 64; ++v) {
            const std::string texto = c.prefijo + alfabeto[v] + c.relleno;
            uint8_t bytes[8];
            const int32_t n = L.Base64ToBlob(texto.c_str(), bytes, sizeof bytes);
            // The leftover bits are the low ones of v. With 4 of them only multiples of 16 pass: Q
            // (16) is accepted and R (17) is not. With 2 of them, multiples of 4 pass.
            if (v % (1 << c.bitsSobrantes) != 0) {
                EXPECT_EQ(n, LHD_ERR_INVALID_TEMPLATE) << '"' << texto << '"';
                continue;
            }
            ASSERT_GT(n, 0) << '"' << texto << '"';
            char vuelta[16];
            ASSERT_EQ(L.BlobToBase64(bytes, n, vuelta, sizeof vuelta), static_cast<int32_t>(texto.size()));
            EXPECT_EQ(std::string(vuelta), texto);
        }
    }
}

TEST_F(Lector, LucesYPitidoQuedanRegistrados) {
    const uint8_t on[4] = {1, 0, 0, 0}, off[4] = {0, 0, 0, 0};
    // Writing to the log parameter empties the log, so the record checked below begins with the
    // green light.
    ASSERT_EQ(L.SetParameters(dispositivo, LHD_PARAM_SIM_LOG, off, 4), LHD_OK);
    ASSERT_EQ(L.SetParameters(dispositivo, LHD_PARAM_GREEN_LIGHT, on, 4), LHD_OK);
    ASSERT_EQ(L.SetParameters(dispositivo, LHD_PARAM_BEEPER, on, 4), LHD_OK);
    ASSERT_EQ(L.SetParameters(dispositivo, LHD_PARAM_BEEPER, off, 4), LHD_OK);
    ASSERT_EQ(L.SetParameters(dispositivo, LHD_PARAM_RED_LIGHT, on, 4), LHD_OK);
    EXPECT_EQ(L.SetParameters(dispositivo, 999, on, 4), LHD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(L.SetParameters(0, LHD_PARAM_GREEN_LIGHT, on, 4), LHD_ERR_INVALID_DEVICE);

    EXPECT_EQ(parametro(LHD_PARAM_GREEN_LIGHT), 1);
    EXPECT_EQ(parametro(LHD_PARAM_RED_LIGHT), 1);
    EXPECT_EQ(parametro(LHD_PARAM_BEEPER), 0);

    uint8_t registro[64];
    int32_t n[1] = {sizeof registro};
    ASSERT_EQ(L.GetParameters(dispositivo, LHD_PARAM_SIM_LOG, registro, n), LHD_OK);
    // Each change takes eight bytes, the parameter's code and then its value, so four changes give
    // 32. The two refused calls leave no entry.
    ASSERT_EQ(n[0], 4 * 8);
    const int32_t esperado[] = {102, 1, 104, 1, 104, 0, 103, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(entero(registro + 4 * i), esperado[i]) << i;

    ASSERT_EQ(L.CloseDevice(dispositivo), LHD_OK);
    // Reopened into the fixture's field, which both parametro and TearDown use.
    dispositivo = L.OpenDevice(0);
    EXPECT_EQ(parametro(LHD_PARAM_GREEN_LIGHT), 0) << "a reader opens with everything off";
}

}  // namespace
