// A small attendance server to try the terminal with. It answers the handshake, stores the
// uploads (one file per table, each attendance record once), serves the commands written into
// its command file and prints each command result. It listens on the loopback address unless
// told otherwise.

#include "ServidorDemo.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

httplib::Server* servidorActivo = nullptr;

void alSenal(int) {
    if (servidorActivo) servidorActivo->stop();
}

QString fechaHttp() {
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT");
}

void imprimir(const QString& texto) {
    static std::mutex m;
    const QByteArray linea =
        (QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + texto + u'\n').toUtf8();
    std::lock_guard lock(m);
    std::fwrite(linea.constData(), 1, static_cast<size_t>(linea.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-server"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Demo attendance server for the terminal."));
    cli.addHelpOption();
    const QCommandLineOption host({"l", "listen"}, "Address to listen on.", "address", "127.0.0.1");
    const QCommandLineOption port({"p", "port"}, "Port to listen on.", "port", "8081");
    const QCommandLineOption dir({"d", "dir"}, "Folder for uploads, commands and state.", "folder", "demo-server");
    const QCommandLineOption delay("delay", "Seconds between the terminal's cycles.", "seconds", "30");
    const QCommandLineOption tz("timezone", "Minutes the terminal adds to UTC (default: this computer's offset).",
                                "minutes");
    const QCommandLineOption mayus("mayus", "Send Mayus=1 or Mayus=0 (default: not sent).", "0|1");
    cli.addOptions({host, port, dir, delay, tz, mayus});
    cli.process(app);

    ServidorDemo::Opciones opciones;
    opciones.carpeta = cli.value(dir);
    opciones.delay = cli.value(delay).toInt();
    opciones.timeZone = cli.isSet(tz) ? cli.value(tz).toInt()
                                      : QDateTime::currentDateTime().offsetFromUtc() / 60;
    opciones.mayus = cli.isSet(mayus) ? cli.value(mayus).toInt() : -1;
    ServidorDemo demo(opciones, imprimir);

    httplib::Server servidor;
    auto manejar = [&demo](const httplib::Request& req, httplib::Response& res) {
        const QString objetivo = QString::fromStdString(req.target);
        const qsizetype q = objetivo.indexOf(u'?');
        const QString consulta = q < 0 ? QString() : objetivo.mid(q + 1);
        const auto r = demo.atender(QString::fromStdString(req.method), QString::fromStdString(req.path), consulta,
                                    QByteArray::fromStdString(req.body));
        res.status = r.estado;
        res.set_header("Date", fechaHttp().toStdString());
        res.set_content(r.cuerpo.toStdString(), "text/plain; charset=UTF-8");
    };
    servidor.Get(".*", manejar);
    servidor.Post(".*", manejar);
    servidor.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, with which a second server binds a port that
    // another one holds and the two split the terminal's requests: only SO_REUSEADDR, so that a
    // taken port is refused while a just-closed one can be bound again.
    servidor.set_socket_options([](socket_t s) {
        const int si = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &si, sizeof(si));
    });

    const QByteArray direccion = cli.value(host).toUtf8();
    const int puerto = cli.value(port).toInt();
    errno = 0;
    if (!servidor.bind_to_port(direccion.constData(), puerto)) {
        const int causa = errno;
        std::fprintf(stderr, "demo-server: cannot listen on %s:%d%s%s\n", direccion.constData(), puerto,
                     causa ? ": " : "", causa ? std::strerror(causa) : "");
        return 1;
    }
    servidorActivo = &servidor;
    std::signal(SIGINT, alSenal);
    std::signal(SIGTERM, alSenal);
    imprimir(QStringLiteral("listening on http://%1:%2/ (folder %3, commands in %4)")
                 .arg(QString::fromUtf8(direccion))
                 .arg(puerto)
                 .arg(opciones.carpeta, demo.archivoComandos()));
    servidor.listen_after_bind();
    return 0;
}
