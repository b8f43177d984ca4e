#pragma once

// Rewrites the names of every stored employee when the upper-case option changes.
class MayusUtil {
  public:
    MayusUtil() = delete;

    // Every employee, in code order, gets its names through FormulariosUtil::formateaTexto
    // with `mayus` and is saved on its own; nothing else of the employee changes (it stays
    // as pending or sent as it was, with its stamp), so the server never hears of it. A save
    // that fails does not stop the others; a failure to read the employees (DatabaseError)
    // reaches the caller.
    static void cambiarMayus(bool mayus);
};
