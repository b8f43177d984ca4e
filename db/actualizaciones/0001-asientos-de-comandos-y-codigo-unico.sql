-- What the terminal knows of the server's commands, kept across restarts (client/LibroComandos):
-- each command a poll brought that has not run yet (ejecutado 0, in the order served), and each
-- command that ran while the server may still serve it again (ejecutado 1, with the reply it
-- got, or none). A command's row changes in the same transaction as the data the command
-- changes.
CREATE TABLE asiento_comando (
    id_asiento_comando  INTEGER PRIMARY KEY AUTOINCREMENT,
    id_comando          INTEGER NOT NULL,
    comando             TEXT NOT NULL,
    ejecutado           INTEGER NOT NULL DEFAULT 0,
    respuesta           TEXT
);

-- No two employees share a code, whatever writes them at once. An installation made before may
-- hold such employees already: they stay as they are, with their fingerprints and records; a
-- new employee or a change of code that would make another pair is refused.
CREATE TRIGGER empleado_codigo_unico_alta BEFORE INSERT ON empleado
WHEN EXISTS (SELECT 1 FROM empleado WHERE codigo = NEW.codigo)
BEGIN
    SELECT RAISE(ABORT, 'codigo de empleado repetido');
END;
CREATE TRIGGER empleado_codigo_unico_cambio BEFORE UPDATE OF codigo ON empleado
WHEN EXISTS (SELECT 1 FROM empleado WHERE codigo = NEW.codigo AND id_empleado <> NEW.id_empleado)
BEGIN
    SELECT RAISE(ABORT, 'codigo de empleado repetido');
END;
