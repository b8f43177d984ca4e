/*
 * Drives FS, the object that opens the fingerprint reader, captures presses and keeps templates in
 * memory, through opening, enrolment, identification, cache upkeep and light patterns. Tests
 * inject presses by finger name; FS handles them on its capture thread and calls the registered
 * screen double, which records each call for the test to compare. Because of that second thread,
 * tests wait with esperarHasta, or with a further press, before reading results. A screen has to
 * be registered after the reader object exists and unregistered before the double dies. FS also
 * keeps a separate template cache for server commands, whose upkeep the later identification tests
 * check.
 */
#include <QFileInfo>
#include <QProcess>

#include "EstadoSensorCodes.h"
#include "FSPrueba.h"
#include "ReaderResponseCodes.h"
#include "bean/HuellaDigitalDAO.h"
#include "util/Ajustes.h"
#include "util/VariablesSesion.h"

namespace {

// Messages as the screen double records them, with "texto:" in front of the text shown. Tests
// compare them whole, so a change of wording in the program has to be repeated here.
const std::string kIngresando = "texto:Ingresando huella...";
const std::string kFaltanDos = "texto:Presione 2 veces el sensor para completar el ingreso de una huella";
const std::string kFaltaUna = "texto:Presione 1 vez el sensor para completar el ingreso de una huella";

// In these sequences "parameter:value" is one control sent to the reader and a bare number is a
// pause in milliseconds. For example, "102:1 300 102:0" switches 102 on, waits 300 ms and switches
// it off.
const std::string kCorrecto =
    "104:1 102:1 150 104:0 50 104:1 100 104:0 102:0 100 102:1 300 102:0 100 102:1 300 102:0";
const std::string kError =
    "104:1 103:1 100 104:0 50 104:1 100 104:0 50 104:1 103:0 100 104:0 103:1 20 104:1 100 104:0 180 103:0 100 "
    "103:1 300 103:0";
const std::string kAceptado = "104:1 102:1 100 104:0 200 102:0 100 102:1 300 102:0 100 102:1 300 102:0";
// The switch-off sequence has no pauses, so it adds nothing to a pattern's duration.
const std::string kApagar = "102:0 103:0 104:0";

// The session keeps its own started flag besides the state inside FS; the opening tests check
// both, since one could change without the other.
bool fsIniciado() { return VariablesSesion::getInstance().isFsIniciado(); }

// Adds no set-up, so these tests begin with the reader closed and call iniciarFS themselves,
// unlike the fixtures further down.
class Apertura : public FSPrueba {};

TEST_F(Apertura, SinLectorConectadoDaCuatroYDejaTodoCerrado) {
    fs = crear({{"noDevice", "1"}});
    EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::ERROR_ABRIR_DISPOSITIVO);
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(fs->getCache(), 0);
    EXPECT_TRUE(fs->isDetenido());
    EXPECT_LT(lib().GetDeviceCount(), 0) << "the library was terminated";
    EXPECT_FALSE(fsIniciado());
}

TEST_F(Apertura, AbreYUnaSegundaLlamadaCierraDevolviendoUno) {
    const int64_t maximo = HuellaDigitalDAO().obtenerMaxId();
    ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
    EXPECT_NE(fs->getDispositivo(), 0);
    EXPECT_NE(fs->getCache(), 0);
    EXPECT_GT(fs->getAncho(), 0);
    EXPECT_GT(fs->getAlto(), 0);
    EXPECT_FALSE(fs->isDetenido());
    // Temporary ids start 10000 above the highest stored id, so a highest id of 7 would give 10007
    // as the first. The maximum is read before opening to have a value independent of FS.
    EXPECT_EQ(fs->getProximoIdTemporal(), maximo + 10000);
    EXPECT_TRUE(fsIniciado());

    // iniciarFS works as a toggle: called on an open reader it closes it and answers CERRADO.
    // Callers that want it open must know that it is closed first.
    EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::CERRADO);
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(fs->getCache(), 0);
    EXPECT_TRUE(fs->isDetenido());
    EXPECT_FALSE(fsIniciado());

    EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO) << "the next call opens it again";
}

TEST_F(Apertura, SinBibliotecaDaDosYElControlDelDriverDiceElMotivo) {
    FS::Opciones o;
    o.rutaBiblioteca = QDir(instalacion->ruta()).filePath(QStringLiteral("no-existe.so"));
    // A separate object with its own options leaves the fixture's fs on the working library, which
    // the end of the test uses for comparison.
    FS sinBiblioteca(o);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(sinBiblioteca.driverInstalado());
    // The returned false does not tell the reason, so the path that could not be loaded has to
    // appear on stderr. Googletest allows one stderr capture at a time, hence each is collected
    // before the next begins.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no-existe.so"), std::string::npos);
    EXPECT_EQ(sinBiblioteca.iniciarFS(), EstadoSensorCodes::ERROR_INICIO);

    // A library that loads but lacks the reader's entry points.
    o.rutaBiblioteca = QStringLiteral("libm.so.6");
    FS otra(o);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(otra.driverInstalado());
    // Here the load itself succeeds, so the message must name the missing entry point instead of
    // the path.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("lhd_AcquireFingerprint"), std::string::npos);

    EXPECT_TRUE(fs->driverInstalado());
    EXPECT_EQ(fs->getDispositivo(), 0) << "the check does not open the reader";
}

TEST_F(Apertura, LosAjustesDelArchivoLleganAlLector) {
    auto opciones = InstalacionTemporal::opcionesPorDefecto();
    opciones.ajustes = {{QString::fromLatin1(Ajustes::kLectorBiblioteca), rutaBiblioteca()},
                        {QString::fromLatin1(Ajustes::kLectorSinDispositivo), QStringLiteral("1")}};
    // Destroys the old installation before the new one is built. With the assignment alone, the
    // new constructor would run first and the old destructor last, over an installation already in
    // use.
    instalacion.reset();
    instalacion = std::make_unique<InstalacionTemporal>(opciones);
    FS delPrograma;  // the settings file of the installation
    EXPECT_TRUE(delPrograma.driverInstalado());
    // The two settings are proved by different results: the driver check passes with the
    // configured library, and this error appears because the no-device setting arrived as well.
    EXPECT_EQ(delPrograma.iniciarFS(), EstadoSensorCodes::ERROR_ABRIR_DISPOSITIVO);
}

TEST_F(Apertura, SinElMayorIdGuardadoNoSeAbre) {
    // Temporary ids must lie above every stored id; unknown, the cache is not usable.
    instalacion->ejecutarSql("DROP TABLE huella_digital");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::ERROR_CACHE);
    ::testing::internal::GetCapturedStderr();
    // Neither handle may survive a start that failed at the cache, or the next call to iniciarFS
    // could take the reader for open.
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(fs->getCache(), 0);
}

TEST_F(Apertura, SinCacheAbiertaLasOperacionesDeCacheDanMenosSiete) {
    auto h = std::make_shared<HuellaDigital>();
    h->setIdHuellaDigital(5);
    h->setTemplateByte(QByteArray(2048, '\1'));
    EXPECT_EQ(fs->buscarHuellaEnMemoria(QByteArray(2048, '\1')), ReaderResponseCodes::ERROR_CACHE);
    EXPECT_EQ(fs->cantidadHuellasEnMemoria(), ReaderResponseCodes::ERROR_CACHE);
    EXPECT_EQ(fs->cargarTemplateEnMemoriaFromDB(h), ReaderResponseCodes::ERROR_CACHE);
    // This call gives no result to check, so the unchanged id is the evidence: loading a visit's
    // template normally replaces the id with a temporary one.
    fs->cargarTemplateEnMemoria(h);
    EXPECT_EQ(h->getIdHuellaDigital(), 5) << "no temporary id without a cache";

    // iniciarBD opens the template cache without opening the reader. A second call returns the
    // handle already held, so it does not discard templates loaded in between.
    ASSERT_NE(fs->iniciarBD(), 0);
    EXPECT_EQ(fs->iniciarBD(), fs->getCache()) << "one cache";
    EXPECT_EQ(fs->cantidadHuellasEnMemoria(), 0);
    fs->freeBD();
    EXPECT_EQ(fs->getCache(), 0);
    EXPECT_EQ(fs->buscarHuellaEnMemoria(QByteArray(2048, '\1')), ReaderResponseCodes::ERROR_CACHE);
}

TEST_F(Apertura, Base64PorLaBiblioteca) {
    QByteArray salida;
    // Eight characters without padding give 8 / 4 * 3 = 6 bytes, and the return value is that
    // length.
    EXPECT_EQ(fs->Base64ToBlob(QStringLiteral("Zm9vYmFy"), salida), 6);
    EXPECT_EQ(salida, QByteArray("foobar"));
    EXPECT_EQ(fs->BlobToBase64(salida), QStringLiteral("Zm9vYmFy"));
    // "Zm9" is not a multiple of four and "Zg==Zg==" has padding in the middle. "QR==" and "QUJ="
    // have the right shape but leave non-zero bits that belong to no byte: R is 17, binary 010001,
    // and its last four bits should be zero.
    for (const char* malo : {"", "no es base64", "Zm9", "Zg==Zg==", "QR==", "QUJ="}) {
        EXPECT_EQ(fs->Base64ToBlob(QString::fromLatin1(malo), salida), ReaderResponseCodes::ERROR_PLANTILLA_INVALIDA)
            << malo;
    }
    // The library reads a C string: text after a NUL, or a character it cannot see, must not
    // leave a template decoded from the rest.
    const QString noTodaBase64[] = {QStringLiteral("Zm9v") + QChar(u'\0') + QStringLiteral("YmFy"),
                                    QStringLiteral("Zm9vYmFy\r"), QStringLiteral("Zm9v YmFy"),
                                    QStringLiteral("Zm9vYmF") + QChar(0x3A9)};
    // A decoder that stopped at the NUL would see "Zm9v" and return a believable "foo". The last
    // entry is eight characters long, so a check of the length alone would let it through.
    for (const QString& malo : noTodaBase64) {
        EXPECT_EQ(fs->Base64ToBlob(malo, salida), ReaderResponseCodes::ERROR_PLANTILLA_INVALIDA)
            << malo.toStdString();
    }
    // 3000 bytes become 4000 well-formed characters, so nothing but the length can make this input
    // fail.
    const QString largo = QString::fromLatin1(QByteArray(3000, 'x').toBase64());
    EXPECT_EQ(fs->Base64ToBlob(largo, salida), ReaderResponseCodes::ERROR_PLANTILLA_INVALIDA)
        << "longer than any template";
}

// ---------------------------------------------------------------------------------------

class Inscripcion : public FSPrueba {
protected:
    // Belongs to the derived fixture and is therefore destroyed before the fs held by the base,
    // which must not keep a pointer to it.
    PantallaRegistroDoble pantalla;

    void SetUp() override {
        FSPrueba::SetUp();
        abrirParaInscribir();
    }
    void TearDown() override {
        // Has to come before the base TearDown and the destruction of pantalla, so that the
        // capture thread cannot call a screen that is gone.
        fs->setRegistrarHuellasOverview(nullptr);
        FSPrueba::TearDown();
    }
    // Needs a closed reader, because iniciarFS would close an open one. Tests call it again after
    // closing or replacing fs, since a new object knows neither the screen nor the view nor the
    // enrolment state.
    void abrirParaInscribir() {
        ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
        fs->setRegistrarHuellasOverview(&pantalla);
        fs->setVistaActiva(FS::VISTA_REGISTRAR_HUELLAS);
        fs->setEstado_registrando(true);
    }
    // Three presses, then the screen's answer: "mostrarHuella", "errorRegistro" or "huellaExistente".
    std::string tresPulsaciones(const std::string& a, const std::string& b, const std::string& c) {
        // Forgets earlier calls; otherwise the answer to a previous enrolment would end the wait
        // below at once.
        pantalla.olvidar();
        pulsarYEsperar(a);
        pulsarYEsperar(b);
        // The third press is not waited for by itself, because the wait for the screen's answer
        // covers it.
        pulsar(c);
        std::string fin;
        // On a timeout this records a failure and the method returns an empty string, which
        // matches none of the answers that callers compare with.
        EXPECT_TRUE(esperarHasta([&] {
            for (const auto& n : pantalla.nombres()) {
                if (n == "mostrarHuella" || n == "errorRegistro" || n == "huellaExistente") fin = n;
            }
            return !fin.empty();
        }));
        return fin;
    }
    QByteArray inscribir(const std::string& dedo) {
        // A good enrolment switches this state off, so a second finger in the same test needs it
        // switched on again.
        fs->setEstado_registrando(true);
        EXPECT_EQ(tresPulsaciones(dedo, dedo, dedo), "mostrarHuella");
        return pantalla.ultimaPlantilla;
    }
};

TEST_F(Inscripcion, TresPulsacionesDeUnDedoDanUnaPlantillaFusionada) {
    olvidarEventos();
    // Gives the double access to the reader, so that it can note whether enrolment was still on
    // when the waiting dialog was told to close.
    pantalla.lector = fs.get();
    ASSERT_EQ(tresPulsaciones("ana-indice-derecho", "ana-indice-derecho", "ana-indice-derecho"), "mostrarHuella");

    const auto llamadas = pantalla.llamadas();
    // Each press announces itself first. The first two then tell how many are left, two and one,
    // while the third goes on to the merge, the closing of the dialog and the result.
    const std::vector<std::string> esperado = {kIngresando, kFaltanDos, kIngresando, kFaltaUna,
                                               kIngresando, "cerrar",   "mostrarHuella"};
    EXPECT_EQ(pantalla.nombres(), esperado);
    // Only the final call with the finger arrives on the GUI thread; the progress messages and the
    // closing come straight from the capture thread.
    for (const auto& l : llamadas) EXPECT_EQ(l.gui, l.que == "mostrarHuella") << l.que;
    // The waiting dialog's closing reads what the enrolment came to: it is asked for once that
    // is settled.
    EXPECT_EQ(pantalla.registrandoAlCerrar, 0) << "the closing was asked for before the enrolment had ended";

    EXPECT_FALSE(fs->isEstado_registrando());
    EXPECT_EQ(fs->getIndicePulsacion(), 0);
    EXPECT_GT(pantalla.ultimaLongitud, 0);
    EXPECT_LE(pantalla.ultimaLongitud, FS::TAMANO_PLANTILLA);
    // The merged template is cut to its real length, whereas identification hands over the whole
    // capture buffer.
    EXPECT_EQ(pantalla.ultimaPlantilla.size(), pantalla.ultimaLongitud);
    EXPECT_EQ(pantalla.ultimaPlantilla, fs->getUltimaPlantillaFusionada());
    EXPECT_EQ(pantalla.ultimoBase64, QString::fromLatin1(pantalla.ultimaPlantilla.toBase64()));

    const QFileInfo imagen(QStringLiteral("huellas/ultimaHuella.bmp"));
    ASSERT_TRUE(imagen.exists());
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 gives (5 + 3) / 4 * 4 = 8.
    // The 1078 added below are 54 bytes of headers and 256 palette entries of four bytes.
    const int32_t fila = (fs->getAncho() + 3) / 4 * 4;
    EXPECT_EQ(imagen.size(), fila * fs->getAlto() + 1078);

    EXPECT_TRUE(esperarHasta([&] { return secuencia().size() >= (kAceptado + kCorrecto + kApagar).size(); }));
    // Every press plays the accepted pattern, and the success pattern with the final switch-off
    // follows once, after the merge.
    EXPECT_EQ(secuencia(), kAceptado + " " + kAceptado + " " + kAceptado + " " + kCorrecto + " " + kApagar);
}

// The enrolment is over before anybody hears of it: the screen told of the new finger (and the
// success pattern before it) finds the count back at the first press, so a finger started right
// away is counted from its first press.
TEST_F(Inscripcion, LaCuentaVuelveALaPrimeraPulsacionAntesDeMostrarLaHuella) {
    // Optional so that a callback that did not run stays apart from a count of zero: an empty
    // value does not equal 0 and fails the check.
    std::optional<int32_t> indiceAlMostrar;
    pantalla.alMostrarHuella = [&] { indiceAlMostrar = fs->getIndicePulsacion(); };
    olvidarEventos();
    ASSERT_EQ(tresPulsaciones("ana", "ana", "ana"), "mostrarHuella");
    EXPECT_EQ(indiceAlMostrar, 0);

    // The count as each pause of the success pattern found it.
    std::vector<int32_t> enPatronFinal;
    {
        // The notes are taken at the pauses of the light patterns, which run on the capture
        // thread, so reading them needs the lock.
        std::lock_guard lock(bloqueoPausas);
        for (const auto& e : enrolamientoEnPausas)
            if (!e.registrando) enPatronFinal.push_back(e.indice);
    }
    // Without this check the comparison below would pass on an empty list, as it would compare two
    // empty vectors.
    ASSERT_FALSE(enPatronFinal.empty()) << "no success pattern after the merge";
    EXPECT_EQ(enPatronFinal, std::vector<int32_t>(enPatronFinal.size(), 0));
}

TEST_F(Inscripcion, LaHerramientaDePulsacionesBastaParaInscribir) {
    // Needs TERMINAL_BINARY_DIR in the environment. When it is unset the path becomes
    // "/bin/fpreader-press" and the first execute normally fails the test.
    const QString herramienta = qEnvironmentVariable("TERMINAL_BINARY_DIR") + QStringLiteral("/bin/fpreader-press");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(QProcess::execute(herramienta, {QStringLiteral("beto-pulgar"), QStringLiteral("--spool"), spool}), 0);
        // Waits until the reader has taken the press before leaving the next one, so that the
        // three arrive as separate presses.
        ASSERT_TRUE(esperarHasta([&] { return spoolVacio(); }));
    }
    EXPECT_TRUE(esperarHasta([&] { return pantalla.recibio("mostrarHuella"); }));
}

TEST_F(Inscripcion, DosDedosNoSeFusionanYLaCuentaVuelveALaPrimeraPulsacion) {
    // The different finger comes last on purpose: the first two presses agree and are counted, so
    // the mismatch shows at the merge.
    ASSERT_EQ(tresPulsaciones("ana", "ana", "beto"), "errorRegistro");
    EXPECT_EQ(pantalla.nombres(),
              (std::vector<std::string>{kIngresando, kFaltanDos, kIngresando, kFaltaUna, kIngresando,
                                        "error:true", "cerrar", "errorRegistro"}));
    EXPECT_TRUE(pantalla.errorIngreso);
    EXPECT_EQ(fs->getIndicePulsacion(), 0);
    EXPECT_TRUE(fs->isEstado_registrando()) << "only a good enrolment ends it";
    // The path is relative to the working directory. A failed merge must not leave a picture that
    // could pass for the last good fingerprint.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("huellas/ultimaHuella.bmp")));

    ASSERT_EQ(tresPulsaciones("beto", "beto", "beto"), "mostrarHuella");
    // tresPulsaciones cleared the record, so index 1 is the second call of this run. Had the count
    // not gone back, it would ask for fewer presses.
    EXPECT_EQ(pantalla.nombres().at(1), kFaltanDos) << "the next press was the first of three";
}

TEST_F(Inscripcion, UnaPulsacionIlegibleNoCuentaNiDetieneLaCaptura) {
    // Closes the old reader before fs is replaced by one whose library fails every third read.
    fs->FreeSensor();
    fs = crear({{"readFailureEvery", "3"}});
    abrirParaInscribir();
    pantalla.olvidar();
    for (int i = 0; i < 4; ++i) pulsarYEsperar("carla");  // the third cannot be read
    EXPECT_TRUE(esperarHasta([&] { return pantalla.recibio("mostrarHuella"); }));
    const auto nombres = pantalla.nombres();
    // Of four presses the third is unreadable and must not be announced, which leaves three
    // announcements and completes the enrolment with the fourth.
    EXPECT_EQ(std::count(nombres.begin(), nombres.end(), kIngresando), 3);
}

TEST_F(Inscripcion, UnFalloAlProcesarUnaCapturaEsUnErrorDeRegistroYLaCapturaSigue) {
    pantalla.fallar = true;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(tresPulsaciones("ana", "ana", "ana"), "errorRegistro");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("la pantalla falló"), std::string::npos);
    EXPECT_TRUE(pantalla.errorIngreso);
    EXPECT_EQ(fs->getIndicePulsacion(), 0);
    // A second enrolment can succeed only if the capture thread outlived the failure and counts
    // from the first press again.
    EXPECT_EQ(tresPulsaciones("ana", "ana", "ana"), "mostrarHuella");
}

TEST_F(Inscripcion, UnDedoYaGuardadoSeRechazaTrasLaTerceraPulsacion) {
    const QByteArray plantilla = inscribir("ana");
    const auto empleado = instalacion->insertarEmpleado(10);
    // Goes into the table with no call to fs from here, so the rejection below shows that the
    // check after the third press also finds fingerprints it was not told about.
    instalacion->insertarHuella(empleado, 0, plantilla);

    fs->setEstado_registrando(true);
    ASSERT_EQ(tresPulsaciones("ana", "ana", "ana"), "huellaExistente");
    EXPECT_EQ(pantalla.nombres(),
              (std::vector<std::string>{kIngresando, kFaltanDos, kIngresando, kFaltaUna, kIngresando,
                                        "error:true", "cerrar", "huellaExistente"}));
    // Like the good result, the rejection is delivered on the GUI thread.
    EXPECT_EQ(pantalla.llamadas().back().gui, true);
    EXPECT_EQ(fs->getIndicePulsacion(), 0);
    EXPECT_TRUE(fs->isEstado_registrando());

    EXPECT_EQ(tresPulsaciones("beto", "beto", "beto"), "mostrarHuella") << "another finger is welcome";
}

TEST_F(Inscripcion, AlAbrirElLectorNoQuedanPlantillasDeUnaCacheAnterior) {
    const QByteArray plantilla = inscribir("carla");
    fs->FreeSensor();
    // While the reader was closed the server link filled a cache with a fingerprint that has
    // been deleted since; the reader opens with only what the screen loads.
    ASSERT_NE(fs->iniciarBD(), 0);
    auto borrada = std::make_shared<HuellaDigital>();
    borrada->setIdHuellaDigital(777);
    borrada->setTemplateByte(plantilla);
    // The result is asserted because the later count of zero proves nothing unless the template
    // really was in the old cache.
    ASSERT_EQ(fs->cargarTemplateEnMemoriaFromDB(borrada), ReaderResponseCodes::OK);

    abrirParaInscribir();
    EXPECT_EQ(fs->cantidadHuellasEnMemoria(), 0);
    // A template left over from the old cache would turn this answer into "huellaExistente".
    EXPECT_EQ(tresPulsaciones("carla", "carla", "carla"), "mostrarHuella");
}

TEST_F(Inscripcion, UnDedoInscritoAntesEnLaVisitaSeRechazaYSusIdsTemporalesSeBorranTodos) {
    const int32_t primerTemporal = fs->getProximoIdTemporal();
    inscribir("ana");
    const auto ana = pantalla.guardarEnVisita();
    // Being kept in the visit gives no id. The temporary one is assigned when a later enrolment
    // loads the visit into the cache for its duplicate check.
    EXPECT_FALSE(ana->getIdHuellaDigital().has_value());

    fs->setEstado_registrando(true);
    ASSERT_EQ(tresPulsaciones("ana", "ana", "ana"), "huellaExistente");
    // The first enrolment found an empty visit and used up no id, so this check gives Ana the
    // first one.
    EXPECT_EQ(ana->getIdHuellaDigital(), primerTemporal);

    inscribir("beto");
    EXPECT_EQ(ana->getIdHuellaDigital(), primerTemporal + 1) << "each check adds the visit anew";
    // Both entries are Ana's, under the first temporary id and the one after it; Beto was enrolled
    // but not kept in the visit.
    EXPECT_EQ(fs->cantidadHuellasEnMemoria(), 2);

    // The visit holds Ana once, with her newest id, so FS itself has to remember the older id in
    // order to remove both entries.
    fs->borrarTemplateTemporalListMemoria(pantalla.getHuellasIngresadas());
    EXPECT_EQ(fs->cantidadHuellasEnMemoria(), 0) << "the older temporary id went too";
}

// ---------------------------------------------------------------------------------------

class Identificacion : public FSPrueba {
protected:
    // One double serves as both the login and the connection screen, so calls to either land in a
    // single ordered record.
    PantallaIdentificacionDoble pantalla;
    QByteArray plantillaAna;
    std::shared_ptr<HuellaDigital> guardadaAna;

    void SetUp() override {
        FSPrueba::SetUp();
        {
            // Lives only in this block, which is why the pointer to it is cleared before the
            // closing brace.
            PantallaRegistroDoble registro;
            ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
            fs->setRegistrarHuellasOverview(&registro);
            fs->setVistaActiva(FS::VISTA_REGISTRAR_HUELLAS);
            fs->setEstado_registrando(true);
            for (int i = 0; i < 3; ++i) pulsarYEsperar("ana");
            ASSERT_TRUE(esperarHasta([&] { return registro.recibio("mostrarHuella"); }));
            plantillaAna = registro.ultimaPlantilla;
            fs->setRegistrarHuellasOverview(nullptr);
        }
        guardadaAna = instalacion->insertarHuella(instalacion->insertarEmpleado(7), 0, plantillaAna);
        // Reopening empties the cache, so the templates present afterwards are those loaded from
        // the table.
        fs->FreeSensor();
        ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
        fs->cargarTemplatesEnMemoriaFromDB(HuellaDigitalDAO().obtenerListaHuellasDigitales());
        fs->setLoginOverview(&pantalla);
        fs->setConexionOverview(&pantalla);
    }
    void TearDown() override {
        fs->setLoginOverview(nullptr);
        fs->setConexionOverview(nullptr);
        FSPrueba::TearDown();
    }
    // A press of the finger; a second press proves the first was processed whole.
    void procesar(const std::string& dedo) {
        pulsarYEsperar(dedo);
        // Since this press can be reported too, a test that counts calls has to switch its state
        // off while handling the first one.
        pulsarYEsperar("otro-dedo-cualquiera");
    }
};

// One row of the table: the two state flags and the view to set, then the calls expected in order.
// tipo is the value passed with the template, 1 from the configuration view and 2 from the offline
// view; it goes unchecked where no template is delivered.
struct CasoModo {
    bool identificando;
    bool admin;
    int32_t modo;
    std::vector<std::string> esperado;
    int32_t tipo;
};

class PorModo : public Identificacion, public ::testing::WithParamInterface<CasoModo> {};

TEST_P(PorModo, CadaModoLlamaASuPantallaEnElHiloDeCaptura) {
    const CasoModo c = GetParam();
    fs->setVistaActiva(c.modo);
    fs->setEstado_identificando(c.identificando);
    fs->setEstado_identificando_admin(c.admin);
    std::vector<int32_t> encontrados;
    // Runs on the capture thread and searches the cache from inside the call. Both flags are
    // cleared so that the second press of procesar adds no calls.
    pantalla.alVerificar = [&](const QByteArray& p) {
        encontrados.push_back(fs->buscarHuellaEnMemoria(p));
        fs->setEstado_identificando(false);
        fs->setEstado_identificando_admin(false);
    };
    // Outside the clocking screen nothing verifies the press, so identification would stay on
    // and the press that proves this one was processed would be noted too (or not, as fast as
    // the capture thread is): the screen switches it off once it has seen the first.
    if (c.modo != FS::VISTA_LOGIN) pantalla.alValidar = [&] { fs->setEstado_identificando(false); };
    procesar("ana");

    const auto llamadas = pantalla.llamadas();
    std::vector<std::string> nombres;
    for (const auto& l : llamadas) nombres.push_back(l.que);
    EXPECT_EQ(nombres, c.esperado);
    for (const auto& l : llamadas) {
        EXPECT_FALSE(l.gui) << l.que;
        if (l.que == "validando") continue;
        EXPECT_EQ(l.plantilla.size(), FS::TAMANO_PLANTILLA) << "the whole capture buffer";
        EXPECT_EQ(l.base64, QString::fromLatin1(l.plantilla.toBase64()));
        EXPECT_EQ(l.tipo, c.tipo);
    }
    // Stays empty in modes that deliver no template. Otherwise there must be exactly one search
    // result, the stored id of Ana.
    if (!encontrados.empty()) {
        EXPECT_EQ(encontrados, std::vector<int32_t>{static_cast<int32_t>(*guardadaAna->getIdHuellaDigital())});
    }
}

// The second row shows that identification wins when both flags are on. Identification outside the
// login view announces the press but verifies nothing, and an administrator check in the enrolment
// view calls no screen.
INSTANTIATE_TEST_SUITE_P(
    Modos, PorModo,
    ::testing::Values(CasoModo{true, false, FS::VISTA_LOGIN, {"validando", "huellaAVerificar"}, 0},
                      CasoModo{true, true, FS::VISTA_LOGIN, {"validando", "huellaAVerificar"}, 0},
                      CasoModo{true, false, FS::VISTA_CONEXION_CONFIGURACION, {"validando"}, 0},
                      CasoModo{false, true, FS::VISTA_LOGIN, {"verificarAdminLogin"}, 0},
                      CasoModo{false, true, FS::VISTA_CONEXION_CONFIGURACION, {"verificarAdminConexion"}, 1},
                      CasoModo{false, true, FS::VISTA_CONEXION_OFFLINE, {"verificarAdminConexion"}, 2},
                      CasoModo{false, true, FS::VISTA_REGISTRAR_HUELLAS, {}, 0},
                      CasoModo{false, false, FS::VISTA_LOGIN, {}, 0}));

TEST_F(Identificacion, OtroDedoNoCoincide) {
    fs->setVistaActiva(FS::VISTA_LOGIN);
    fs->setEstado_identificando(true);
    std::vector<int32_t> encontrados;
    pantalla.alVerificar = [&](const QByteArray& p) {
        encontrados.push_back(fs->buscarHuellaEnMemoria(p));
        fs->setEstado_identificando(false);
    };
    procesar("desconocido");
    // Stops the test here if the callback did not run exactly once, since the next line reads the
    // first element.
    ASSERT_EQ(encontrados.size(), 1u);
    EXPECT_LT(encontrados[0], 0);
}

TEST_F(Identificacion, LaPantallaPuedeCerrarElLectorDesdeSuLlamada) {
    fs->setVistaActiva(FS::VISTA_CONEXION_CONFIGURACION);
    fs->setEstado_identificando_admin(true);
    // Written on the capture thread and polled by the test's thread, hence atomic.
    std::atomic<bool> dentro{false};
    pantalla.alVerificar = [&](const QByteArray&) {
        fs->setEstado_identificando_admin(false);
        // Set before closing, so that the test's own FreeSensor can overlap with this one. A close
        // that waited for the capture thread to end would deadlock here, because it is running on
        // that thread.
        dentro = true;
        fs->FreeSensor();  // on the capture thread, as the administrator road does
    };
    pulsar("ana");
    ASSERT_TRUE(esperarHasta([&] { return dentro.load(); }));
    fs->FreeSensor();  // and the dialog closing on the GUI thread meanwhile
    EXPECT_EQ(fs->getDispositivo(), 0);
    EXPECT_EQ(fs->getCache(), 0);
    // As iniciarFS toggles, INICIADO also proves that the two closes left the reader fully closed.
    EXPECT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO) << "and it opens again";
}

// The server commands judge templates in a cache of their own: the reader's closing and
// opening leave it as it was, single changes of stored fingerprints reach it (also one made
// while it fills), what the screens take out of the reader's cache stays in it, and a fill
// that cannot read the fingerprints leaves none rather than an empty one.
TEST_F(Identificacion, LaCacheDeLosComandosNoDependeDelLector) {
    const int32_t id = static_cast<int32_t>(*guardadaAna->getIdHuellaDigital());
    const auto leer = [] { return HuellaDigitalDAO().obtenerTodasLasHuellas(); };
    // Before the first fill this cache does not exist, which is reported as an error and not as a
    // finger without a match.
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), ReaderResponseCodes::ERROR_CACHE);
    fs->llenarCacheComandos(leer);
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), id);

    fs->FreeSensor();
    ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
    EXPECT_LT(fs->buscarHuellaEnMemoria(plantillaAna), 1) << "the reader opens with an empty cache";
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), id);
    fs->cargarTemplatesEnMemoriaFromDB(HuellaDigitalDAO().obtenerListaHuellasDigitales());
    fs->eliminarListMemoria({guardadaAna});
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), id) << "the screen's removal is the reader's alone";

    fs->borrarTemplateMemoria(guardadaAna);
    EXPECT_LT(fs->buscarHuellaComandos(plantillaAna), 1);
    EXPECT_EQ(fs->cargarTemplateEnMemoriaFromDB(guardadaAna), ReaderResponseCodes::ERROR_CACHE)
        << "the reader is closed";
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), id);

    // The list is read first and the finger deleted afterwards, so the returned list still
    // contains it. The fill must apply the deletion made meanwhile over what it was given.
    fs->llenarCacheComandos([&] {
        const auto huellas = leer();
        fs->borrarTemplateMemoria(guardadaAna);
        return huellas;
    });
    EXPECT_LT(fs->buscarHuellaComandos(plantillaAna), 1) << "the fill put back a deleted finger";

    // An empty optional means that the read failed. Searches must then report the missing cache,
    // because an empty cache would answer that nobody matches.
    fs->llenarCacheComandos([] { return std::optional<FS::ListaHuellas>(); });
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), ReaderResponseCodes::ERROR_CACHE);
}

// The fingerprint table as a command run reads it, with the first id above which each read
// of templates began (and a read that fails when told).
class TablaContada : public HuellaDigitalDAO {
public:
    std::optional<Plantillas> obtenerPlantillasDesde(int64_t desde) override {
        // Noted before the failure check, so a read that fails is counted as well.
        lecturas.push_back(desde);
        if (fallar) return std::nullopt;
        return HuellaDigitalDAO::obtenerPlantillasDesde(desde);
    }
    std::vector<int64_t> lecturas;
    bool fallar = false;
};

// A command run reads of the fingerprint table only what its caches lack: nothing while both
// are current (also after a single change of the fingerprint stored right after the last one
// they took in), the fingerprints stored since without a word to them, and all of it for a
// cache that never took in this database's table (the reader's cache opened anew, the
// commands' one filled from a caller's list or left without a cache by a read that failed,
// another installation).
TEST_F(Identificacion, LasCachesTomanDeLaTablaSoloLoQueLesFalta) {
    fs->setVistaActiva(FS::VISTA_LOGIN);
    // A press of each finger as the reader gives it.
    const auto capturar = [&](const std::string& dedo) {
        // Keeps the first press only: identification stays on during procesar, so its second press
        // may reach the callback too.
        QByteArray plantilla;
        pantalla.alVerificar = [&](const QByteArray& p) {
            if (plantilla.isEmpty()) plantilla = p;
        };
        fs->setEstado_identificando(true);
        procesar(dedo);
        fs->setEstado_identificando(false);
        // Drops the callback before returning, because it refers to the local plantilla.
        pantalla.alVerificar = {};
        return plantilla;
    };
    const QByteArray beto = capturar("beto"), carla = capturar("carla"), dana = capturar("dana");
    ASSERT_FALSE(beto.isEmpty() || carla.isEmpty() || dana.isEmpty());
    const auto empleado = instalacion->insertarEmpleado(8);
    const auto id = [](const std::shared_ptr<HuellaDigital>& h) {
        return static_cast<int32_t>(*h->getIdHuellaDigital());
    };
    const int32_t idAna = id(guardadaAna);
    TablaContada tabla;
    // Hands over the noted reads and empties the list, so each check sees only what happened since
    // the previous one.
    const auto leidas = [&] { return std::exchange(tabla.lecturas, {}); };

    fs->ponerCachesAlDia(tabla);
    EXPECT_EQ(leidas(), std::vector<int64_t>{0}) << "the commands' cache is new, the reader's was filled";
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), idAna);
    fs->ponerCachesAlDia(tabla);
    EXPECT_EQ(leidas(), std::vector<int64_t>{}) << "both current";

    const auto guardadaBeto = instalacion->insertarHuella(empleado, 1, beto);
    fs->ponerCachesAlDia(tabla);
    // Both caches had taken in everything up to Ana's id, so a single read above that id serves
    // the two.
    EXPECT_EQ(leidas(), std::vector<int64_t>{idAna}) << "stored without a word to them";
    EXPECT_EQ(fs->buscarHuellaComandos(beto), id(guardadaBeto));
    EXPECT_EQ(fs->buscarHuellaEnMemoria(beto), id(guardadaBeto));

    const auto guardadaCarla = instalacion->insertarHuella(empleado, 2, carla);
    fs->cargarTemplateEnMemoriaFromDB(guardadaCarla);
    fs->ponerCachesAlDia(tabla);
    EXPECT_EQ(leidas(), std::vector<int64_t>{}) << "the single change took in the one stored since";
    EXPECT_EQ(fs->buscarHuellaComandos(carla), id(guardadaCarla));

    fs->FreeSensor();
    ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
    fs->ponerCachesAlDia(tabla);
    EXPECT_EQ(leidas(), std::vector<int64_t>{0}) << "the reader's cache opened anew";
    for (const auto& [plantilla, guardada] : {std::pair{plantillaAna, guardadaAna},
                                              std::pair{beto, guardadaBeto}, std::pair{carla, guardadaCarla}})
        EXPECT_EQ(fs->buscarHuellaEnMemoria(plantilla), id(guardada));

    // The caller's list names only Ana, and the cache cannot tell what the list left out, so the
    // next update has to start from 0 to find Beto.
    fs->llenarCacheComandos([&] { return std::optional<FS::ListaHuellas>(FS::ListaHuellas{guardadaAna}); });
    fs->ponerCachesAlDia(tabla);
    EXPECT_EQ(leidas(), std::vector<int64_t>{0}) << "filled from a caller's list";
    EXPECT_EQ(fs->buscarHuellaComandos(beto), id(guardadaBeto));

    const auto guardadaDana = instalacion->insertarHuella(empleado, 3, dana);
    tabla.fallar = true;
    fs->ponerCachesAlDia(tabla);
    // The read began above Carla's id, the last one both caches had taken in, and failed.
    EXPECT_EQ(leidas(), std::vector<int64_t>{id(guardadaCarla)});
    EXPECT_EQ(fs->buscarHuellaComandos(plantillaAna), ReaderResponseCodes::ERROR_CACHE)
        << "without what was stored since, no cache";
    EXPECT_EQ(fs->buscarHuellaEnMemoria(plantillaAna), idAna) << "the reader's cache keeps what it had";
    tabla.fallar = false;
    fs->ponerCachesAlDia(tabla);
    // The reader's cache lacks only Dana, but the commands' cache is gone and needs everything, so
    // one read from 0 covers both.
    EXPECT_EQ(leidas(), std::vector<int64_t>{0});
    EXPECT_EQ(fs->buscarHuellaComandos(dana), id(guardadaDana));
    EXPECT_EQ(fs->buscarHuellaEnMemoria(dana), id(guardadaDana));

    {
        // fs and its caches live on while the table changes beneath them. Ids from one database
        // say nothing about another, so the last id taken in no longer counts.
        InstalacionTemporal otra;
        fs->ponerCachesAlDia(tabla);
        EXPECT_EQ(leidas(), std::vector<int64_t>{0}) << "another installation's table";
        EXPECT_LT(fs->buscarHuellaComandos(plantillaAna), 1);
    }
}

// ---------------------------------------------------------------------------------------

class LucesYSonido : public FSPrueba {
protected:
    void SetUp() override {
        FSPrueba::SetUp();
        ASSERT_EQ(fs->iniciarFS(), EstadoSensorCodes::INICIADO);
        // Drops what opening the reader recorded, so that the sequences compared below hold only
        // the test's own controls.
        olvidarEventos();
    }
};

TEST_F(LucesYSonido, CadaPatronSigueSuSecuenciaYDuraMilCienMs) {
    struct Caso {
        void (FS::*patron)();
        std::string esperado;
    };
    for (const Caso& c : {Caso{&FS::lucesSonidoCorrecto, kCorrecto}, Caso{&FS::lucesSonidoError, kError},
                          Caso{&FS::lucesSonidoSuccess, kAceptado}}) {
        olvidarEventos();
        (fs.get()->*c.patron)();
        EXPECT_EQ(secuencia(), c.esperado);
        // The pauses of every pattern add up to the same time; for kCorrecto, 150 + 50 + 100 + 100
        // + 300 + 100 + 300 = 1100.
        int32_t total = 0;
        for (const auto& [ms, _] : pausas) total += ms;
        EXPECT_EQ(total, 1100);
    }
}

TEST_F(LucesYSonido, ApagarYCancelarDejanTodoApagado) {
    fs->controlarSensor(LHD_PARAM_GREEN_LIGHT, 1);
    fs->setEstado_registrando(true);
    fs->cancelarRegistro();
    EXPECT_FALSE(fs->isEstado_registrando());
    fs->setEstado_identificando(true);
    fs->setEstado_identificando_admin(true);
    fs->cancelarVerificacion();
    EXPECT_FALSE(fs->isEstado_identificando());
    EXPECT_FALSE(fs->isEstado_identificando_admin());
    // The first entry is the green light switched on by hand. Each of the two cancellations then
    // sends the whole switch-off sequence, whatever was lit.
    EXPECT_EQ(secuencia(), "102:1 " + kApagar + " " + kApagar);

    fs->FreeSensor();
    EXPECT_EQ(fs->controlarSensor(LHD_PARAM_GREEN_LIGHT, 1), ReaderResponseCodes::ERROR_DISPOSITIVO)
        << "a closed reader has nothing to light";
}

}  // namespace
