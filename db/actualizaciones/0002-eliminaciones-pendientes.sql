-- Deletions of employees and fingerprints made on the terminal that the server has not taken
-- yet, in the order they were made: each goes with every later upload until the server takes
-- its lines. solo_huellas 1: the employee's fingerprints alone (DEL_FP), else the employee
-- (DEL_FP, then DEL_USER).
CREATE TABLE eliminacion_pendiente (
    id_eliminacion_pendiente  INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo                    INTEGER NOT NULL,
    solo_huellas              INTEGER NOT NULL DEFAULT 0
);
