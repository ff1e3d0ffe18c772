-- Stored code of the application schema TRAL that the workbench calls:
-- session parameters, login records, keys, pipes and the owner's grant
-- procedure. Run as SYS (AS SYSDBA) after 30_tral.sql; CREATE OR REPLACE
-- makes it rerunnable. The lock, audit, log and cube servers come with
-- their own script.

ALTER SESSION SET CURRENT_SCHEMA = TRAL;

CREATE OR REPLACE PACKAGE PCKLOGPARAM IS
  -- The application user of this session.
  PROCEDURE InitParam (p_user IN VARCHAR2);
  FUNCTION getUser RETURN VARCHAR2;
  -- 'D' allows switching the large rollback segment; VESK_UTIL.DRAVLENSYS
  -- row 'CanUseLargeRB' overrides it.
  FUNCTION CanUseLargeRB RETURN VARCHAR2;
END PCKLOGPARAM;
/

CREATE OR REPLACE PACKAGE BODY PCKLOGPARAM IS
  g_user VARCHAR2(200);

  PROCEDURE InitParam (p_user IN VARCHAR2) IS
  BEGIN
    g_user := p_user;
  END;

  FUNCTION getUser RETURN VARCHAR2 IS
  BEGIN
    RETURN g_user;
  END;

  FUNCTION CanUseLargeRB RETURN VARCHAR2 IS
    v VARCHAR2(200);
  BEGIN
    SELECT SYSVRED INTO v FROM VESK_UTIL.DRAVLENSYS WHERE SYSSPREM = 'CanUseLargeRB';
    RETURN NVL(v, 'D');
  EXCEPTION
    WHEN NO_DATA_FOUND THEN
      RETURN 'D';
  END;
END PCKLOGPARAM;
/

CREATE OR REPLACE PACKAGE PCKDORAVUR IS
  FUNCTION USERISVALID (p_userdef1 IN VARCHAR2) RETURN VARCHAR2;
  -- p_terminate: X, K, O or P; 'A' all; '?' inactive since p_datefrom.
  -- p_user, p_station, p_module: prefixes, or 'ALL'. p_noteq 'D' turns the
  -- state filter around. p_ord: UPORABNIK, POSTAJA, DATUMOD, DATUMDO, MODUL.
  PROCEDURE getTerminate (p_terminate IN VARCHAR2, p_datefrom IN DATE, p_user IN VARCHAR2,
                          p_station IN VARCHAR2, p_module IN VARCHAR2, p_noteq IN VARCHAR2,
                          p_ord IN VARCHAR2, p_curs OUT SYS_REFCURSOR);
  FUNCTION logOut (p_counter IN NUMBER, p_status IN VARCHAR2) RETURN VARCHAR2;
END PCKDORAVUR;
/

CREATE OR REPLACE PACKAGE BODY PCKDORAVUR IS
  FUNCTION USERISVALID (p_userdef1 IN VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    RETURN CASE WHEN p_userdef1 IS NULL THEN 'N' ELSE 'D' END;
  END;

  PROCEDURE getTerminate (p_terminate IN VARCHAR2, p_datefrom IN DATE, p_user IN VARCHAR2,
                          p_station IN VARCHAR2, p_module IN VARCHAR2, p_noteq IN VARCHAR2,
                          p_ord IN VARCHAR2, p_curs OUT SYS_REFCURSOR) IS
  BEGIN
    OPEN p_curs FOR
      SELECT LOG_COUNTER, LOG_TERMINATE, LOG_IPLUSER, LOG_DBUSER, LOG_OSUSER, LOG_STATION, LOG_MODULE,
             LOG_VERSION, LOG_DATEFROM, LOG_DATETO, LOG_LOGINFROM, LOG_TIME, LOG_CONN, LOG_BLOCK_GETS,
             LOG_BLOCK_CHANGES, LOG_CONSISTENT_GETS, LOG_CONSISTENT_CHANGES, LOG_PHYSICAL_READS
        FROM DORAVUR_LOG
       WHERE (p_datefrom IS NULL OR LOG_DATEFROM >= p_datefrom)
         AND (p_terminate = 'A'
              OR (p_terminate = '?' AND LOG_TERMINATE = 'P' AND NVL(LOG_DATETO, LOG_DATEFROM) < p_datefrom)
              OR (p_terminate NOT IN ('A', '?')
                  AND ((NVL(p_noteq, 'N') = 'D' AND LOG_TERMINATE <> p_terminate)
                       OR (NVL(p_noteq, 'N') <> 'D' AND LOG_TERMINATE = p_terminate))))
         AND (UPPER(p_user) = 'ALL' OR LOG_IPLUSER LIKE p_user || '%')
         AND (UPPER(p_station) = 'ALL' OR LOG_STATION LIKE p_station || '%')
         AND (UPPER(p_module) = 'ALL' OR LOG_MODULE LIKE p_module || '%')
       ORDER BY DECODE(UPPER(p_ord), 'UPORABNIK', LOG_IPLUSER, 'POSTAJA', LOG_STATION, 'MODUL', LOG_MODULE),
                DECODE(UPPER(p_ord), 'DATUMDO', LOG_DATETO, LOG_DATEFROM), LOG_COUNTER;
  END;

  FUNCTION logOut (p_counter IN NUMBER, p_status IN VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    UPDATE DORAVUR_LOG
       SET LOG_TERMINATE = p_status, LOG_DATETO = SYSDATE
     WHERE LOG_COUNTER = p_counter;
    IF SQL%ROWCOUNT = 0 THEN
      RETURN 'NOK';
    END IF;
    RETURN 'OK';
  END;
END PCKDORAVUR;
/

-- The next key per name; the counter row is made on first use.
CREATE OR REPLACE FUNCTION GETSEQUENCE (p_name IN VARCHAR2) RETURN NUMBER IS
  PRAGMA AUTONOMOUS_TRANSACTION;
  v NUMBER;
BEGIN
  UPDATE VESK_SEQUENCES SET SEQ_VALUE = SEQ_VALUE + 1 WHERE SEQ_NAME = UPPER(p_name)
    RETURNING SEQ_VALUE INTO v;
  IF SQL%ROWCOUNT = 0 THEN
    v := 1;
    INSERT INTO VESK_SEQUENCES (SEQ_NAME, SEQ_VALUE) VALUES (UPPER(p_name), v);
  END IF;
  COMMIT;
  RETURN v;
END;
/

CREATE OR REPLACE PACKAGE PCKVESKMEMO IS
  -- Above 0 when the text of the view OWNER.VIEW holds p_text.
  FUNCTION instrAllViews (p_owner IN VARCHAR2, p_view IN VARCHAR2, p_text IN VARCHAR2) RETURN NUMBER;
END PCKVESKMEMO;
/

CREATE OR REPLACE PACKAGE BODY PCKVESKMEMO IS
  FUNCTION instrAllViews (p_owner IN VARCHAR2, p_view IN VARCHAR2, p_text IN VARCHAR2) RETURN NUMBER IS
    v_text LONG;
  BEGIN
    FOR v IN (SELECT TEXT FROM ALL_VIEWS WHERE OWNER LIKE p_owner AND VIEW_NAME = p_view) LOOP
      v_text := v.TEXT;
      IF INSTR(UPPER(v_text), UPPER(p_text)) > 0 THEN
        RETURN INSTR(UPPER(v_text), UPPER(p_text));
      END IF;
    END LOOP;
    FOR v IN (SELECT QUERY FROM ALL_MVIEWS WHERE OWNER LIKE p_owner AND MVIEW_NAME = p_view) LOOP
      v_text := v.QUERY;
      IF INSTR(UPPER(v_text), UPPER(p_text)) > 0 THEN
        RETURN INSTR(UPPER(v_text), UPPER(p_text));
      END IF;
    END LOOP;
    RETURN 0;
  END;
END PCKVESKMEMO;
/

-- Pipes, callable by anyone without the schema name.
CREATE OR REPLACE PROCEDURE readPipe (p_pipe IN VARCHAR2, p_wait IN NUMBER, p_out OUT VARCHAR2) IS
  st INTEGER;
BEGIN
  p_out := NULL;
  st := DBMS_PIPE.RECEIVE_MESSAGE(p_pipe, p_wait);
  IF st = 0 THEN
    DBMS_PIPE.UNPACK_MESSAGE(p_out);
  END IF;
END;
/

CREATE OR REPLACE PROCEDURE sendtoPipe (p_pipe IN VARCHAR2, p_text IN VARCHAR2) IS
  st INTEGER;
BEGIN
  DBMS_PIPE.PACK_MESSAGE(p_text);
  st := DBMS_PIPE.SEND_MESSAGE(p_pipe);
  IF st <> 0 THEN
    RAISE_APPLICATION_ERROR(-20010, 'Sporocila ni bilo mogoce poslati v ' || p_pipe);
  END IF;
END;
/

-- Runs one GRANT or REVOKE with the owner's rights. Only a single GRANT or
-- REVOKE of object rights on one of the owner's own objects passes; anything
-- else raises before it runs. No grant of EXECUTE is given: only the owner
-- and administrators may call it.
CREATE OR REPLACE PROCEDURE DODELIPRAVICE (p_stmt IN VARCHAR2) IS
  c_words CONSTANT VARCHAR2(40) := '#ABCDEFGHIJKLMNOPQRSTUVWXYZ ,';
  c_names CONSTANT VARCHAR2(60) := '#ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$ ,"';
  v_stmt  VARCHAR2(4000);
  v_upper VARCHAR2(4000);
  v_verb  VARCHAR2(10);
  v_on    INTEGER;
  v_to    INTEGER;
  v_obj   VARCHAR2(200);
  -- The procedure runs with its owner's rights, in its owner's schema.
  v_owner VARCHAR2(30) := SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA');
  n       INTEGER;

  PROCEDURE refuse IS
  BEGIN
    RAISE_APPLICATION_ERROR(-20020, 'Dovoljen je le GRANT ali REVOKE pravic nad lastnimi objekti');
  END;
BEGIN
  v_stmt := TRIM(TRANSLATE(p_stmt, CHR(9) || CHR(10) || CHR(13), '   '));
  v_upper := UPPER(v_stmt);
  v_verb := SUBSTR(v_upper, 1, INSTR(v_upper || ' ', ' ') - 1);
  IF v_verb NOT IN ('GRANT', 'REVOKE') THEN
    refuse;
  END IF;
  v_on := INSTR(v_upper, ' ON ');
  v_to := INSTR(v_upper, CASE v_verb WHEN 'GRANT' THEN ' TO ' ELSE ' FROM ' END, v_on + 1);
  IF v_on = 0 OR v_to = 0 THEN
    refuse;
  END IF;
  -- The rights: words and commas only; the grantees: names, commas and
  -- WITH GRANT OPTION; the object: one name, perhaps owner-qualified.
  IF TRANSLATE(SUBSTR(v_upper, LENGTH(v_verb) + 1, v_on - LENGTH(v_verb) - 1), c_words, '#') IS NOT NULL
     OR TRANSLATE(SUBSTR(v_upper, v_to + 4), c_names, '#') IS NOT NULL THEN
    refuse;
  END IF;
  v_obj := REPLACE(TRIM(SUBSTR(v_upper, v_on + 4, v_to - v_on - 4)), '"');
  IF v_obj IS NULL OR TRANSLATE(v_obj, '#ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$.', '#') IS NOT NULL THEN
    refuse;
  END IF;
  IF INSTR(v_obj, '.') > 0 THEN
    IF SUBSTR(v_obj, 1, INSTR(v_obj, '.') - 1) <> v_owner THEN
      RAISE_APPLICATION_ERROR(-20021, 'Objekt ' || v_obj || ' ni last uporabnika ' || v_owner);
    END IF;
    v_obj := SUBSTR(v_obj, INSTR(v_obj, '.') + 1);
  END IF;
  SELECT COUNT(*) INTO n FROM ALL_OBJECTS WHERE OWNER = v_owner AND OBJECT_NAME = v_obj;
  IF n = 0 THEN
    RAISE_APPLICATION_ERROR(-20021, 'Objekt ' || v_obj || ' ni last uporabnika ' || v_owner);
  END IF;
  EXECUTE IMMEDIATE v_stmt;
END;
/

CREATE OR REPLACE PACKAGE PCKAUDITKLIENT IS
  PROCEDURE setAuditUser (p_user IN VARCHAR2);
  FUNCTION getAuditUser RETURN VARCHAR2;
  PROCEDURE SHUTDOWNAUDIT;
END PCKAUDITKLIENT;
/

CREATE OR REPLACE PACKAGE BODY PCKAUDITKLIENT IS
  g_user VARCHAR2(200);

  PROCEDURE setAuditUser (p_user IN VARCHAR2) IS
  BEGIN
    g_user := p_user;
  END;

  FUNCTION getAuditUser RETURN VARCHAR2 IS
  BEGIN
    RETURN g_user;
  END;

  PROCEDURE SHUTDOWNAUDIT IS
    st INTEGER;
  BEGIN
    DBMS_PIPE.PACK_MESSAGE('SHUTDOWN');
    st := DBMS_PIPE.SEND_MESSAGE('AUDIT', 0);
  END;
END PCKAUDITKLIENT;
/

GRANT EXECUTE ON PCKLOGPARAM TO PUBLIC;
GRANT EXECUTE ON PCKDORAVUR TO KVR;
GRANT EXECUTE ON GETSEQUENCE TO KVR;
GRANT EXECUTE ON PCKVESKMEMO TO PUBLIC;
GRANT EXECUTE ON readPipe TO PUBLIC;
GRANT EXECUTE ON sendtoPipe TO PUBLIC;
GRANT EXECUTE ON PCKAUDITKLIENT TO KVR;
CREATE OR REPLACE PUBLIC SYNONYM readPipe FOR TRAL.readPipe;
CREATE OR REPLACE PUBLIC SYNONYM sendtoPipe FOR TRAL.sendtoPipe;
