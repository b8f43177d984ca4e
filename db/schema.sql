-- Local database of the attendance terminal (SQLCipher / SQLite).
-- Ids are 64-bit rowids assigned on insert and never reused; date-times are milliseconds
-- since the epoch; booleans are 0 or 1. Fingerprints and attendance records refer to their
-- employee; the program deletes them before the employee.

CREATE TABLE pais (
    id_pais        INTEGER PRIMARY KEY,
    nombre         TEXT,
    identificador  TEXT
);

CREATE TABLE empleado (
    id_empleado          INTEGER PRIMARY KEY AUTOINCREMENT,
    rut                  TEXT,
    codigo               INTEGER NOT NULL DEFAULT 0,
    clave_registro       TEXT,
    nombres              TEXT,
    apellidos            TEXT,
    administrador_reloj  INTEGER NOT NULL DEFAULT 0,
    opstamp              INTEGER,
    pendiente            INTEGER NOT NULL DEFAULT 0,
    usa_clave            INTEGER NOT NULL DEFAULT 0,
    nuevo                INTEGER NOT NULL DEFAULT 0,
    isRut                INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX empleado_codigo ON empleado (codigo);
CREATE INDEX empleado_rut ON empleado (rut);
CREATE INDEX empleado_opstamp ON empleado (opstamp);
CREATE INDEX empleado_pendiente ON empleado (pendiente) WHERE pendiente = 1;
CREATE INDEX empleado_administrador ON empleado (administrador_reloj) WHERE administrador_reloj = 1;

CREATE TABLE huella_digital (
    id_huella_digital  INTEGER PRIMARY KEY AUTOINCREMENT,
    id_empleado        INTEGER REFERENCES empleado (id_empleado),
    numero             INTEGER NOT NULL DEFAULT 0,
    size               INTEGER NOT NULL DEFAULT 0,
    templateByte       BLOB,
    templateStr        TEXT,
    opstamp            INTEGER,
    pendiente          INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX huella_digital_empleado ON huella_digital (id_empleado);
CREATE INDEX huella_digital_opstamp ON huella_digital (opstamp);
CREATE INDEX huella_digital_pendiente ON huella_digital (pendiente) WHERE pendiente = 1;

CREATE TABLE registro_asistencia_local (
    id_registro_asistencia_local  INTEGER PRIMARY KEY AUTOINCREMENT,
    id_empleado                   INTEGER REFERENCES empleado (id_empleado),
    fecha_hora                    INTEGER,
    stamp                         INTEGER,
    pendiente                     INTEGER NOT NULL DEFAULT 0,
    tipo                          INTEGER
);
-- Also serves the newest record of one employee.
CREATE INDEX registro_empleado_fecha ON registro_asistencia_local (id_empleado, fecha_hora);
CREATE INDEX registro_fecha ON registro_asistencia_local (fecha_hora);
CREATE INDEX registro_stamp ON registro_asistencia_local (stamp);
CREATE INDEX registro_pendiente ON registro_asistencia_local (pendiente) WHERE pendiente = 1;

CREATE TABLE system_data (
    id_system_data  INTEGER PRIMARY KEY AUTOINCREMENT,
    stamp           INTEGER,
    opStamp         INTEGER,
    delay           INTEGER,
    timeZone        INTEGER,
    usa_mayus       INTEGER NOT NULL DEFAULT 0,
    id_pais         INTEGER REFERENCES pais (id_pais),
    serial_number   TEXT,
    inicioOffline   INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE estado_automatico_registro (
    id_estado_automatico_registro  INTEGER PRIMARY KEY AUTOINCREMENT,
    tipo                           INTEGER,
    dia                            INTEGER,
    periodo_1                      INTEGER,
    periodo_2                      INTEGER,
    periodo_3                      INTEGER,
    activado                       INTEGER
);
CREATE INDEX estado_automatico_dia ON estado_automatico_registro (dia, activado);
CREATE INDEX estado_automatico_tipo ON estado_automatico_registro (tipo, dia);

CREATE TABLE adms (
    id_adms    INTEGER PRIMARY KEY AUTOINCREMENT,
    direccion  TEXT,
    puerto     INTEGER
);

CREATE TABLE fichaje_duplicado (
    id_fichaje_duplicado  INTEGER PRIMARY KEY AUTOINCREMENT,
    tiempo                INTEGER NOT NULL DEFAULT 0
);

-- Rows every installation starts with. The settings row and the server address depend on
-- the installation and are inserted by initdb.
INSERT INTO pais (id_pais, nombre, identificador) VALUES
    (152, 'Chile', 'RUT'),
    (604, 'Perú', 'DNI'),
    (214, 'República Dominicana', 'Cédula');

-- One inactive rule per weekday (1 Monday .. 7 Sunday) and type (0 entry, 1 exit).
INSERT INTO estado_automatico_registro (tipo, dia, activado) VALUES
    (0, 1, 0), (0, 2, 0), (0, 3, 0), (0, 4, 0), (0, 5, 0), (0, 6, 0), (0, 7, 0),
    (1, 1, 0), (1, 2, 0), (1, 3, 0), (1, 4, 0), (1, 5, 0), (1, 6, 0), (1, 7, 0);
