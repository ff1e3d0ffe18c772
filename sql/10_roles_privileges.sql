-- Roles and system privileges of the application accounts.
--
-- Run as SYS (AS SYSDBA). The accounts TRAL, VAROZO, VESK_UTIL and VESK_AUDIT
-- exist already: they are created with their passwords by the installer
-- (vesk_instance create-user), so that no password is written in a script.
--
-- Rerunnable: a second run answers ORA-01921 for the roles that exist and
-- repeats the grants, which changes nothing.

-- KVR: the application's users; iGrupa: every user of an installation.
CREATE ROLE KVR;
CREATE ROLE iGrupa;

GRANT CREATE SESSION TO KVR;
GRANT CREATE SESSION TO iGrupa;

ALTER USER TRAL DEFAULT TABLESPACE tral_pr TEMPORARY TABLESPACE temp;
ALTER USER VAROZO DEFAULT TABLESPACE tral_pr TEMPORARY TABLESPACE temp;
ALTER USER VESK_UTIL DEFAULT TABLESPACE USERS TEMPORARY TABLESPACE temp;
ALTER USER VESK_AUDIT DEFAULT TABLESPACE USERS TEMPORARY TABLESPACE temp;

-- TRAL administers the application: it registers users and installations,
-- grants roles, runs the lock, audit and monitor jobs and reads the
-- dictionary, so it holds DBA as the installations' owners do.
GRANT CONNECT, RESOURCE, DBA TO TRAL WITH ADMIN OPTION;
GRANT KVR TO TRAL WITH ADMIN OPTION;
GRANT iGrupa TO TRAL WITH ADMIN OPTION;
GRANT UNLIMITED TABLESPACE TO TRAL;

GRANT CONNECT, RESOURCE TO VAROZO;
GRANT UNLIMITED TABLESPACE TO VAROZO;

-- VESK_UTIL builds structure scripts from the dictionary, counts the rows of
-- other schemas' tables and runs its monitor as a job.
GRANT CONNECT, RESOURCE TO VESK_UTIL;
GRANT UNLIMITED TABLESPACE TO VESK_UTIL;
GRANT CREATE VIEW, CREATE PROCEDURE, CREATE SEQUENCE, CREATE SYNONYM TO VESK_UTIL;
GRANT CREATE PUBLIC SYNONYM, CREATE JOB TO VESK_UTIL;
GRANT SELECT ANY DICTIONARY, SELECT ANY TABLE, ANALYZE ANY TO VESK_UTIL;

GRANT CONNECT, RESOURCE TO VESK_AUDIT;
GRANT UNLIMITED TABLESPACE TO VESK_AUDIT;
