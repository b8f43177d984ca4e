#pragma once

#include <cstdint>
#include <functional>

// Rewrites the names of every stored employee when the upper-case option changes.
class MayusUtil {
  public:
    MayusUtil() = delete;

    // Every employee, in code order, gets its names through FormulariosUtil::formateaTexto
    // with `mayus`, each in a write of its own from the names its row holds at that moment;
    // nothing else of the employee is written (it stays as pending or sent as it was, with its
    // stamp), so the server never hears of it and a change saved meanwhile stays. A write
    // that fails does not stop the others; a failure to read the employees (DatabaseError)
    // reaches the caller.
    static void cambiarMayus(bool mayus);

    // Tests: runs on the rewrite's thread right before each employee's names are written,
    // with its code. Set it only while no rewrite runs; an empty function removes it.
    static void setAntesDeEscribir(std::function<void(int32_t codigo)> antes);
};
