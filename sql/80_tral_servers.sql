-- The background servers of the application schema TRAL and their client
-- calls: the lock (semaphore and alarm) server, the audit server, the
-- server-log reader and the cube filler. Run as SYS (AS SYSDBA) after
-- 60_tral_code.sql; CREATE OR REPLACE makes it rerunnable.
--
-- Lock server protocol. A request is one text item on the public pipe
-- SEMAPHOR, laid out as the lock log keeps it:
--   code#LOCK<conn>#user#0#kind#value#     (semaphores: Z O D F S P K)
--   code#ALARM<conn>#user#0#kind#value#    (alarms: AI AB AE AD AS AA)
-- The server answers on the pipe named by the second field (LOCK<conn> or
-- ALARM<conn>) and writes the request, its answer and both times into
-- VESK_UTIL.VESK_LOCK. Semaphores live in VESK_SEM, alarm interests in
-- VESK_ALM; both are committed with each request, so other sessions see them.

ALTER SESSION SET CURRENT_SCHEMA = TRAL;

GRANT SELECT, INSERT ON VESK_UTIL.VESK_LOCK TO TRAL;

CREATE OR REPLACE PACKAGE PCKSEMAPHORSERVER IS
  -- The job body: serves requests until a K request arrives.
  PROCEDURE server;
  -- One request, answered: the server's loop calls it for every message.
  FUNCTION handle (p_mess IN VARCHAR2) RETURN VARCHAR2;
END PCKSEMAPHORSERVER;
/

CREATE OR REPLACE PACKAGE BODY PCKSEMAPHORSERVER IS
  g_stop BOOLEAN := FALSE;

  -- Field n (from 1) of a '#'-separated message; NULL past the last one.
  FUNCTION field (p_mess IN VARCHAR2, p_n IN INTEGER) RETURN VARCHAR2 IS
    v_from INTEGER := 1;
    v_to   INTEGER;
  BEGIN
    IF p_n > 1 THEN
      v_from := INSTR(p_mess, '#', 1, p_n - 1);
      IF v_from = 0 THEN
        RETURN NULL;
      END IF;
      v_from := v_from + 1;
    END IF;
    v_to := INSTR(p_mess, '#', v_from);
    IF v_to = 0 THEN
      RETURN SUBSTR(p_mess, v_from);
    END IF;
    RETURN SUBSTR(p_mess, v_from, v_to - v_from);
  END;

  FUNCTION holder (p_kind IN VARCHAR2, p_value IN VARCHAR2) RETURN VARCHAR2 IS
    v_answer VARCHAR2(200);
  BEGIN
    SELECT 'ZASEDENO#' || CONN_SEM || '#' || USER_SEM INTO v_answer
      FROM VESK_SEM
     WHERE TIP__SEM = p_kind AND VRED_SEM = p_value AND ROWNUM = 1;
    RETURN v_answer;
  EXCEPTION
    WHEN NO_DATA_FOUND THEN
      RETURN NULL;
  END;

  FUNCTION handle (p_mess IN VARCHAR2) RETURN VARCHAR2 IS
    v_code  VARCHAR2(10) := field(p_mess, 1);
    v_pipe  VARCHAR2(30) := field(p_mess, 2);
    v_user  VARCHAR2(30) := field(p_mess, 3);
    v_kind  VARCHAR2(30) := field(p_mess, 5);
    v_value VARCHAR2(200) := field(p_mess, 6);
    v_conn  INTEGER;
    v_held  VARCHAR2(200);
    v_n     INTEGER;
  BEGIN
    IF v_pipe LIKE 'LOCK%' THEN
      v_conn := TO_NUMBER(SUBSTR(v_pipe, 5));
    ELSIF v_pipe LIKE 'ALARM%' THEN
      v_conn := TO_NUMBER(SUBSTR(v_pipe, 6));
    ELSE
      RETURN 'NAPAKA#NEZNANA POVEZAVA';
    END IF;
    IF v_code = 'Z' THEN
      v_held := holder(v_kind, v_value);
      IF v_held IS NULL THEN
        INSERT INTO VESK_SEM (CONN_SEM, USER_SEM, TIP__SEM, DATUMSEM, VRED_SEM)
        VALUES (v_conn, v_user, v_kind, SYSDATE, v_value);
        RETURN 'OK';
      ELSIF v_held LIKE 'ZASEDENO#' || v_conn || '#%' THEN
        RETURN 'OK';
      END IF;
      RETURN v_held;
    ELSIF v_code = 'O' THEN
      DELETE FROM VESK_SEM WHERE CONN_SEM = v_conn AND TIP__SEM = v_kind AND VRED_SEM = v_value;
      RETURN CASE WHEN SQL%ROWCOUNT > 0 THEN 'OK' ELSE 'NI ZAKLENJENO' END;
    ELSIF v_code = 'D' THEN
      DELETE FROM VESK_SEM WHERE TIP__SEM = v_kind AND VRED_SEM = v_value;
      RETURN 'OK';
    ELSIF v_code = 'F' THEN
      DELETE FROM VESK_SEM WHERE CONN_SEM = v_conn;
      v_n := SQL%ROWCOUNT;
      RETURN 'OK#' || v_n;
    ELSIF v_code = 'S' THEN
      RETURN NVL(holder(v_kind, v_value), 'PROSTO');
    ELSIF v_code = 'P' THEN
      SELECT COUNT(*) INTO v_n FROM VESK_SEM;
      RETURN 'OK#' || v_n;
    ELSIF v_code = 'K' THEN
      g_stop := TRUE;
      RETURN 'KONEC';
    ELSIF v_code = 'AI' THEN
      SELECT COUNT(*) INTO v_n FROM VESK_ALM
       WHERE PIPENAME = v_pipe AND TIP__ALM = v_kind AND VRED_ALM = v_value;
      IF v_n = 0 THEN
        INSERT INTO VESK_ALM (PIPENAME, TIP__ALM, VRED_ALM) VALUES (v_pipe, v_kind, v_value);
      END IF;
      RETURN 'OK';
    ELSIF v_code = 'AB' THEN
      DELETE FROM VESK_ALM WHERE PIPENAME = v_pipe AND TIP__ALM = v_kind AND VRED_ALM = v_value;
      RETURN 'OK';
    ELSIF v_code IN ('AE', 'AD') THEN
      RETURN 'OK';
    ELSIF v_code = 'AS' THEN
      SELECT COUNT(*) INTO v_n FROM VESK_ALM;
      RETURN 'OK#' || v_n;
    ELSIF v_code = 'AA' THEN
      -- Every other connection interested in the value hears of it.
      v_n := 0;
      FOR a IN (SELECT PIPENAME FROM VESK_ALM
                 WHERE TIP__ALM = v_kind AND VRED_ALM = v_value AND PIPENAME <> v_pipe) LOOP
        DBMS_PIPE.PACK_MESSAGE('AA#' || a.PIPENAME || '#' || v_user || '#0#' || v_kind || '#' || v_value || '#');
        IF DBMS_PIPE.SEND_MESSAGE(a.PIPENAME, 0) = 0 THEN
          v_n := v_n + 1;
        END IF;
      END LOOP;
      RETURN 'OK#' || v_n;
    END IF;
    RETURN 'NAPAKA#NEZNANA ZAHTEVA';
  END;

  PROCEDURE server IS
    v_status INTEGER;
    v_mess   VARCHAR2(400);
    v_resp   VARCHAR2(400);
    v_when   DATE;
  BEGIN
    g_stop := FALSE;
    v_status := DBMS_PIPE.CREATE_PIPE('SEMAPHOR', 65536, FALSE);
    WHILE NOT g_stop LOOP
      v_status := DBMS_PIPE.RECEIVE_MESSAGE('SEMAPHOR', 60);
      IF v_status = 0 THEN
        v_when := SYSDATE;
        DBMS_PIPE.UNPACK_MESSAGE(v_mess);
        BEGIN
          v_resp := handle(v_mess);
        EXCEPTION
          WHEN OTHERS THEN
            v_resp := SUBSTR('NAPAKA#' || SQLERRM, 1, 400);
        END;
        INSERT INTO VESK_UTIL.VESK_LOCK (LOCKDATE, LOCKMESS, LOCKRESP, LOCKRESPDATE)
        VALUES (v_when, SUBSTR(v_mess, 1, 400), v_resp, SYSDATE);
        COMMIT;
        IF v_mess NOT LIKE 'K#%' THEN
          DBMS_PIPE.PACK_MESSAGE(v_resp);
          v_status := DBMS_PIPE.SEND_MESSAGE(field(v_mess, 2), 0);
        END IF;
      ELSIF v_status <> 1 THEN
        -- Interrupted: a server that cannot read its pipe stops.
        EXIT;
      END IF;
    END LOOP;
    v_status := DBMS_PIPE.REMOVE_PIPE('SEMAPHOR');
  END;
END PCKSEMAPHORSERVER;
/

CREATE OR REPLACE PACKAGE PCKSEMAPHOR IS
  -- Asks the running server to end; returns at once.
  PROCEDURE ShutdownSemaphor;
  -- Old mode: the semaphores (alarms) held now, copied into VESKSEMAPHOR.
  PROCEDURE showAllSemaphor;
  PROCEDURE notifyShow;
  -- Releases every semaphore and alarm of a connection.
  PROCEDURE CLOSEALLCONN (p_conn IN NUMBER, p_ret OUT VARCHAR2);
  -- A client's request to the server: sends code#LOCK<sid>#user#0#kind#value#
  -- (alarm codes use ALARM<sid>) and waits up to p_wait seconds for the
  -- answer; 'NI ODGOVORA' when none came.
  FUNCTION request (p_code IN VARCHAR2, p_kind IN VARCHAR2, p_value IN VARCHAR2,
                    p_wait IN NUMBER DEFAULT 5) RETURN VARCHAR2;
END PCKSEMAPHOR;
/

CREATE OR REPLACE PACKAGE BODY PCKSEMAPHOR IS
  PROCEDURE ShutdownSemaphor IS
    v_status INTEGER;
  BEGIN
    DBMS_PIPE.PACK_MESSAGE('K#LOCK0#' || USER || '#0#SERVER#KONEC#');
    v_status := DBMS_PIPE.SEND_MESSAGE('SEMAPHOR', 0);
  END;

  PROCEDURE showAllSemaphor IS
  BEGIN
    DELETE FROM VESKSEMAPHOR;
    INSERT INTO VESKSEMAPHOR (CONN_SEM, USER_SEM, TIP__SEM, DATUMSEM, VRED_SEM)
      SELECT CONN_SEM, USER_SEM, TIP__SEM, DATUMSEM, VRED_SEM FROM VESK_SEM;
    COMMIT;
  END;

  PROCEDURE notifyShow IS
  BEGIN
    DELETE FROM VESKSEMAPHOR;
    INSERT INTO VESKSEMAPHOR (CONN_SEM, USER_SEM, TIP__SEM, DATUMSEM, VRED_SEM)
      SELECT TO_NUMBER(SUBSTR(PIPENAME, 6)), NULL, TIP__ALM, SYSDATE, VRED_ALM FROM VESK_ALM;
    COMMIT;
  END;

  PROCEDURE CLOSEALLCONN (p_conn IN NUMBER, p_ret OUT VARCHAR2) IS
    v_sem INTEGER;
    v_alm INTEGER;
  BEGIN
    DELETE FROM VESK_SEM WHERE CONN_SEM = p_conn;
    v_sem := SQL%ROWCOUNT;
    DELETE FROM VESK_ALM WHERE PIPENAME = 'ALARM' || p_conn;
    v_alm := SQL%ROWCOUNT;
    p_ret := 'OK#' || v_sem || '#' || v_alm;
    INSERT INTO VESK_UTIL.VESK_LOCK (LOCKDATE, LOCKMESS, LOCKRESP, LOCKRESPDATE)
    VALUES (SYSDATE, 'F#LOCK' || p_conn || '#' || USER || '#0#VSE#*#', p_ret, SYSDATE);
    COMMIT;
  END;

  FUNCTION request (p_code IN VARCHAR2, p_kind IN VARCHAR2, p_value IN VARCHAR2,
                    p_wait IN NUMBER DEFAULT 5) RETURN VARCHAR2 IS
    v_pipe   VARCHAR2(30);
    v_status INTEGER;
    v_answer VARCHAR2(400);
  BEGIN
    v_pipe := CASE WHEN SUBSTR(UPPER(p_code), 1, 1) = 'A' THEN 'ALARM' ELSE 'LOCK' END
              || SYS_CONTEXT('USERENV', 'SID');
    DBMS_PIPE.PACK_MESSAGE(UPPER(p_code) || '#' || v_pipe || '#' || NVL(PCKLOGPARAM.getUser, USER)
                           || '#0#' || p_kind || '#' || p_value || '#');
    v_status := DBMS_PIPE.SEND_MESSAGE('SEMAPHOR', p_wait);
    IF v_status <> 0 THEN
      RETURN 'NI STREZNIKA';
    END IF;
    v_status := DBMS_PIPE.RECEIVE_MESSAGE(v_pipe, p_wait);
    IF v_status <> 0 THEN
      RETURN 'NI ODGOVORA';
    END IF;
    DBMS_PIPE.UNPACK_MESSAGE(v_answer);
    RETURN v_answer;
  END;
END PCKSEMAPHOR;
/

-- The audit server: keeps the pipe AUDIT open until SHUTDOWN arrives. A
-- message "table#action#key#user" is recorded in the audit log table.
CREATE OR REPLACE PACKAGE PCKAUDITSERVER IS
  PROCEDURE server;
END PCKAUDITSERVER;
/

CREATE OR REPLACE PACKAGE BODY PCKAUDITSERVER IS
  PROCEDURE server IS
    v_status INTEGER;
    v_mess   VARCHAR2(4000);
  BEGIN
    v_status := DBMS_PIPE.CREATE_PIPE('AUDIT', 65536, FALSE);
    LOOP
      v_status := DBMS_PIPE.RECEIVE_MESSAGE('AUDIT', 60);
      IF v_status = 0 THEN
        DBMS_PIPE.UNPACK_MESSAGE(v_mess);
        EXIT WHEN v_mess = 'SHUTDOWN';
      ELSIF v_status <> 1 THEN
        EXIT;
      END IF;
    END LOOP;
    v_status := DBMS_PIPE.REMOVE_PIPE('AUDIT');
  END;
END PCKAUDITSERVER;
/

-- Server utilities: the month logs of the application (PR107PAR
-- 'LogDirPath' names the directory object) read in chunks, and the
-- directory that the server file viewer offers first.
CREATE OR REPLACE PACKAGE PCKOSNUTIL IS
  FUNCTION VESK_showLog (p_year IN NUMBER, p_month IN NUMBER, p_kind IN VARCHAR2,
                         p_filter IN VARCHAR2, p_duration IN NUMBER) RETURN VARCHAR2;
  FUNCTION getPot RETURN VARCHAR2;
END PCKOSNUTIL;
/

CREATE OR REPLACE PACKAGE BODY PCKOSNUTIL IS
  -- The log being read by this session: its entries still to hand out.
  g_file    UTL_FILE.FILE_TYPE;
  g_reading BOOLEAN := FALSE;
  g_pending VARCHAR2(32767);
  g_eof     BOOLEAN := FALSE;
  c_chunk   CONSTANT INTEGER := 4000;
  c_crlf    CONSTANT VARCHAR2(2) := CHR(13) || CHR(10);

  FUNCTION getPot RETURN VARCHAR2 IS
    v_dir VARCHAR2(200);
  BEGIN
    SELECT MAX(VAL1_107) INTO v_dir FROM PR107PAR WHERE ATTR_007 = 'LogDirPath';
    RETURN v_dir;
  END;

  PROCEDURE finish IS
  BEGIN
    IF UTL_FILE.IS_OPEN(g_file) THEN
      UTL_FILE.FCLOSE(g_file);
    END IF;
    g_reading := FALSE;
    g_pending := NULL;
    g_eof := FALSE;
  END;

  -- An entry passes when it holds the filter (case-insensitive) and, when a
  -- minimum duration is asked for, has a "Trajanje: n" line with n at least
  -- that.
  FUNCTION passes (p_entry IN VARCHAR2, p_filter IN VARCHAR2, p_duration IN NUMBER) RETURN BOOLEAN IS
    v_at  INTEGER;
    v_len NUMBER;
  BEGIN
    IF p_filter IS NOT NULL AND p_filter <> '%' AND INSTR(UPPER(p_entry), UPPER(p_filter)) = 0 THEN
      RETURN FALSE;
    END IF;
    IF NVL(p_duration, 0) > 0 THEN
      v_at := INSTR(p_entry, 'Trajanje: ');
      IF v_at = 0 THEN
        RETURN FALSE;
      END IF;
      BEGIN
        v_len := TO_NUMBER(RTRIM(SUBSTR(p_entry, v_at + 10, 10), c_crlf || ' '));
      EXCEPTION
        WHEN OTHERS THEN
          RETURN FALSE;
      END;
      RETURN v_len >= p_duration;
    END IF;
    RETURN TRUE;
  END;

  -- The next whole entry of the file (header line and its description
  -- lines, each ended by CR LF); NULL at the end of the file.
  FUNCTION nextEntry RETURN VARCHAR2 IS
    v_line  VARCHAR2(4000);
    v_entry VARCHAR2(32767) := g_pending;
  BEGIN
    g_pending := NULL;
    WHILE NOT g_eof LOOP
      BEGIN
        UTL_FILE.GET_LINE(g_file, v_line);
      EXCEPTION
        WHEN NO_DATA_FOUND THEN
          g_eof := TRUE;
          EXIT;
      END;
      IF SUBSTR(v_line, 1, 2) = '##' AND v_entry IS NOT NULL THEN
        g_pending := v_line || c_crlf;
        RETURN v_entry;
      END IF;
      IF SUBSTR(v_line, 1, 2) = '##' OR v_entry IS NOT NULL THEN
        v_entry := v_entry || v_line || c_crlf;
      END IF;
    END LOOP;
    RETURN v_entry;
  END;

  FUNCTION VESK_showLog (p_year IN NUMBER, p_month IN NUMBER, p_kind IN VARCHAR2,
                         p_filter IN VARCHAR2, p_duration IN NUMBER) RETURN VARCHAR2 IS
    v_chunk VARCHAR2(32767);
    v_entry VARCHAR2(32767);
  BEGIN
    IF NOT g_reading THEN
      BEGIN
        g_file := UTL_FILE.FOPEN(getPot,
                                 UPPER(p_kind) || '_' || TO_CHAR(p_year, 'FM0000') || '_'
                                 || TO_CHAR(p_month, 'FM00') || '.log', 'r', 4000);
      EXCEPTION
        WHEN OTHERS THEN
          finish;
          RETURN 'NOK';
      END;
      g_reading := TRUE;
    END IF;
    LOOP
      v_entry := nextEntry;
      IF v_entry IS NULL THEN
        EXIT;
      END IF;
      IF passes(v_entry, p_filter, p_duration) THEN
        v_chunk := v_chunk || v_entry;
        EXIT WHEN LENGTH(v_chunk) >= c_chunk;
      END IF;
    END LOOP;
    IF v_chunk IS NULL THEN
      finish;
      RETURN 'END';
    END IF;
    RETURN v_chunk;
  EXCEPTION
    WHEN OTHERS THEN
      finish;
      RETURN 'NOK';
  END;
END PCKOSNUTIL;
/

-- The cube filler: records one process and its steps in the cube database
-- (link KOCKA), sends progress on the pipe VESK_KOCKA_MESS, and ends early
-- when the process's USTAVIPROCES is set to 'D'.
CREATE OR REPLACE PROCEDURE FILL_ETL_MDW (p_company IN VARCHAR2, p_full IN VARCHAR2) IS
  TYPE t_names IS TABLE OF VARCHAR2(30) INDEX BY BINARY_INTEGER;
  v_steps  t_names;
  v_proc   INTEGER;
  v_stop   CHAR(1);
  v_errors BOOLEAN := FALSE;
  v_count  NUMBER;
  v_start  DATE;
  v_status VARCHAR2(200);

  PROCEDURE progress (p_text IN VARCHAR2) IS
    v_st INTEGER;
  BEGIN
    DBMS_PIPE.PACK_MESSAGE(SUBSTR(p_text, 1, 100));
    v_st := DBMS_PIPE.SEND_MESSAGE('VESK_KOCKA_MESS', 0);
  END;

  PROCEDURE step (p_name IN VARCHAR2, p_from IN DATE, p_activity IN VARCHAR2, p_status IN VARCHAR2) IS
    v_id      INTEGER;
    v_minutes NUMBER := ROUND((SYSDATE - p_from) * 1440, 2);
  BEGIN
    SELECT NVL(MAX(ZGODOVINA_ID), 0) + 1 INTO v_id FROM ZGODOVINA@KOCKA;
    INSERT INTO ZGODOVINA@KOCKA (ZGODOVINA_ID, PROCES_ID, PROCES, DATUM, CAS, AKTIVNOST, STATUS)
    VALUES (v_id, v_proc, p_name, p_from, v_minutes, p_activity, p_status);
    UPDATE ZGODOVINA_LOG@KOCKA SET TRENUTNOSTANJEPROCESA = SUBSTR(p_name || ': ' || p_activity, 1, 200)
     WHERE PROCES_ID = v_proc;
    COMMIT;
  END;
BEGIN
  v_steps(1) := 'PARTNER';
  v_steps(2) := 'ARTIKEL';
  v_steps(3) := 'ZALOGA';
  v_steps(4) := 'DOKUMENT';
  v_steps(5) := 'POSTAVKA';
  SELECT NVL(MAX(PROCES_ID), 0) + 1 INTO v_proc FROM ZGODOVINA_LOG@KOCKA;
  INSERT INTO ZGODOVINA_LOG@KOCKA (PROCES_ID, PODJETJE, STATUS, DELNOIZVEDENO, TRENUTNOSTANJEPROCESA,
                                   USTAVIPROCES, DATUMOD)
  VALUES (v_proc, p_company, 'I', NULL, 'LOGIN', 'N', SYSDATE);
  COMMIT;
  step('LOGIN', SYSDATE, 'Prijava podjetja ' || p_company, 'OK');
  progress('Proces ' || v_proc || ' zacet');
  FOR i IN 1 .. v_steps.COUNT LOOP
    SELECT USTAVIPROCES INTO v_stop FROM ZGODOVINA_LOG@KOCKA WHERE PROCES_ID = v_proc;
    IF v_stop = 'D' THEN
      step('LOGOUT', SYSDATE, 'Ustavljeno na zahtevo', 'OK');
      UPDATE ZGODOVINA_LOG@KOCKA
         SET STATUS = CASE WHEN v_errors THEN 'N' ELSE 'U' END,
             DELNOIZVEDENO = CASE WHEN i > 1 THEN 'P' ELSE 'U' END,
             DATUMDO = SYSDATE
       WHERE PROCES_ID = v_proc;
      COMMIT;
      progress('Proces ' || v_proc || ' ustavljen');
      RETURN;
    END IF;
    v_start := SYSDATE;
    BEGIN
      EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM TRAL.' || v_steps(i) INTO v_count;
      v_status := 'OK';
    EXCEPTION
      WHEN OTHERS THEN
        v_errors := TRUE;
        v_count := 0;
        v_status := SUBSTR('NOK ' || SQLERRM, 1, 200);
    END;
    step(v_steps(i), v_start, 'Prenos ' || v_count || ' vrstic', v_status);
    progress(v_steps(i) || ': ' || v_count || ' vrstic (' || i || '/' || v_steps.COUNT || ')');
  END LOOP;
  step('LOGOUT', SYSDATE, 'Odjava', 'OK');
  UPDATE ZGODOVINA_LOG@KOCKA
     SET STATUS = CASE WHEN v_errors THEN 'N' ELSE 'O' END,
         TRENUTNOSTANJEPROCESA = 'KONEC', DATUMDO = SYSDATE
   WHERE PROCES_ID = v_proc;
  COMMIT;
  progress('Proces ' || v_proc || ' koncan');
END;
/

GRANT EXECUTE ON PCKSEMAPHOR TO KVR;
GRANT EXECUTE ON PCKOSNUTIL TO KVR;
