-- Demo instance: the server directory of the application's month logs
-- (PR107PAR 'LogDirPath'). Run as SYS (AS SYSDBA); the installer fills in
-- the path.

CREATE OR REPLACE DIRECTORY DRAVLEN_LOG AS '&LOG_DIR';
GRANT READ ON DIRECTORY DRAVLEN_LOG TO TRAL;
