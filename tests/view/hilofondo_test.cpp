// The short-lived background threads of the screens.
#include "HiloFondo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;

TEST(HiloFondo, NingunaFallaDeUnaTareaSaleDeSuHilo) {
    ::testing::internal::CaptureStderr();
    HiloFondo::lanzar([] { throw std::runtime_error("falla de prueba"); });
    // Not derived from std::exception: leaving the thread with it would end the process.
    HiloFondo::lanzar([] { throw 42; });
    EXPECT_TRUE(HiloFondo::esperarTodos(5s));
    const std::string consola = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(HiloFondo::activos(), 0);
    EXPECT_NE(consola.find("falla de prueba"), std::string::npos) << consola;
    EXPECT_NE(consola.find("Falló una tarea en segundo plano"), std::string::npos) << consola;
}
