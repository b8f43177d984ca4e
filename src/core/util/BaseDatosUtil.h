#pragma once

#include <memory>

#include "util/SessionFactory.h"

// Holder of the single session factory of the local database (./data/data.db below the
// working directory, keyed with the database key of the settings file).
class BaseDatosUtil {
public:
    // Builds the factory on first use; concurrent first users wait for it. A database that
    // cannot be opened (missing file or key, wrong key, not a database, no settings row) is
    // printed to the console without the key and thrown as DatabaseError; the shell turns it
    // into the fatal alert. A later call tries again.
    static std::shared_ptr<SessionFactory> getSessionFactory();

    // For tests: forget the factory, so that the next use opens the database of the current
    // working directory again. Open sessions stay valid until they close.
    static void reiniciar();

    BaseDatosUtil() = delete;
};
