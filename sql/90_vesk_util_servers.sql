-- Stored code of the utility schema VESK_UTIL that reads the dictionary: the
-- structure script, the large rollback segment switch and the database
-- monitor. Run as SYS (AS SYSDBA) after 70_vesk_util_code.sql; CREATE OR
-- REPLACE makes it rerunnable.

ALTER SESSION SET CURRENT_SCHEMA = VESK_UTIL;

GRANT SELECT ANY DICTIONARY TO VESK_UTIL;
GRANT SELECT ANY TABLE TO VESK_UTIL;
GRANT ALTER ROLLBACK SEGMENT TO VESK_UTIL;

-- The structure script of a schema, prepared per session and handed out a
-- line at a time. Every object starts with ###TYPE#NAME#; a table lists its
-- columns in COLUMN_ID order, then #CON with its constraints and #IND with
-- its indexes; other objects list their source. No line holds a time, so
-- scripts of equal schemas are equal. The script ends with ###END##.
CREATE OR REPLACE PACKAGE PCKSTRUKTURE IS
  PROCEDURE GETALLSTRUCTURE (p_owner IN VARCHAR2, p_name IN VARCHAR2, p_type IN VARCHAR2);
  -- The next line; 'NULL' after the last one.
  FUNCTION GETFROMTABLE RETURN VARCHAR2;
END PCKSTRUKTURE;
/

CREATE OR REPLACE PACKAGE BODY PCKSTRUKTURE IS
  TYPE t_lines IS TABLE OF VARCHAR2(4000) INDEX BY BINARY_INTEGER;
  g_lines t_lines;
  g_count BINARY_INTEGER := 0;
  g_next  BINARY_INTEGER := 1;

  PROCEDURE add (p_line IN VARCHAR2) IS
  BEGIN
    g_count := g_count + 1;
    g_lines(g_count) := p_line;
  END;

  FUNCTION columnList (p_owner IN VARCHAR2, p_constraint IN VARCHAR2) RETURN VARCHAR2 IS
    v_list VARCHAR2(4000);
  BEGIN
    FOR c IN (SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS
               WHERE OWNER = p_owner AND CONSTRAINT_NAME = p_constraint ORDER BY POSITION) LOOP
      v_list := v_list || CASE WHEN v_list IS NOT NULL THEN ',' END || c.COLUMN_NAME;
    END LOOP;
    RETURN v_list;
  END;

  FUNCTION indexColumns (p_owner IN VARCHAR2, p_index IN VARCHAR2) RETURN VARCHAR2 IS
    v_list VARCHAR2(4000);
  BEGIN
    FOR c IN (SELECT COLUMN_NAME FROM ALL_IND_COLUMNS
               WHERE INDEX_OWNER = p_owner AND INDEX_NAME = p_index ORDER BY COLUMN_POSITION) LOOP
      v_list := v_list || CASE WHEN v_list IS NOT NULL THEN ',' END || c.COLUMN_NAME;
    END LOOP;
    RETURN v_list;
  END;

  PROCEDURE addTable (p_owner IN VARCHAR2, p_table IN VARCHAR2) IS
    v_line      VARCHAR2(4000);
    v_default   VARCHAR2(4000);
    v_condition VARCHAR2(4000);
  BEGIN
    add('###TABLE#' || p_table || '#');
    FOR c IN (SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, DATA_DEFAULT
                FROM ALL_TAB_COLUMNS WHERE OWNER = p_owner AND TABLE_NAME = p_table ORDER BY COLUMN_ID) LOOP
      v_line := c.COLUMN_NAME || ' ' || c.DATA_TYPE;
      IF c.DATA_TYPE IN ('VARCHAR2', 'CHAR', 'RAW', 'NVARCHAR2', 'NCHAR') THEN
        v_line := v_line || '(' || c.DATA_LENGTH || ')';
      ELSIF c.DATA_TYPE = 'NUMBER' AND c.DATA_PRECISION IS NOT NULL THEN
        v_line := v_line || '(' || c.DATA_PRECISION
                  || CASE WHEN NVL(c.DATA_SCALE, 0) <> 0 THEN ',' || c.DATA_SCALE END || ')';
      END IF;
      IF c.NULLABLE = 'N' THEN
        v_line := v_line || ' NOT NULL';
      END IF;
      v_default := RTRIM(c.DATA_DEFAULT, ' ' || CHR(10) || CHR(13));
      IF v_default IS NOT NULL THEN
        v_line := v_line || ' DEFAULT ' || v_default;
      END IF;
      add(v_line);
    END LOOP;
    add('#CON');
    FOR k IN (SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, R_OWNER, R_CONSTRAINT_NAME, SEARCH_CONDITION, GENERATED
                FROM ALL_CONSTRAINTS
               WHERE OWNER = p_owner AND TABLE_NAME = p_table AND CONSTRAINT_TYPE IN ('P', 'U', 'R', 'C')
               ORDER BY CONSTRAINT_NAME) LOOP
      v_condition := k.SEARCH_CONDITION;
      -- Unnamed NOT NULL checks show in the column lines already.
      CONTINUE WHEN k.CONSTRAINT_TYPE = 'C' AND k.GENERATED = 'GENERATED NAME'
                    AND v_condition LIKE '"%" IS NOT NULL';
      v_line := k.CONSTRAINT_NAME || ' ' || k.CONSTRAINT_TYPE || '(';
      IF k.CONSTRAINT_TYPE = 'C' THEN
        v_line := v_line || v_condition || ')';
      ELSE
        v_line := v_line || columnList(p_owner, k.CONSTRAINT_NAME) || ')';
      END IF;
      IF k.CONSTRAINT_TYPE = 'R' THEN
        FOR r IN (SELECT TABLE_NAME FROM ALL_CONSTRAINTS
                   WHERE OWNER = k.R_OWNER AND CONSTRAINT_NAME = k.R_CONSTRAINT_NAME) LOOP
          v_line := v_line || ' -> ' || r.TABLE_NAME || '(' || columnList(k.R_OWNER, k.R_CONSTRAINT_NAME) || ')';
        END LOOP;
      END IF;
      add(v_line);
    END LOOP;
    add('#IND');
    FOR i IN (SELECT INDEX_NAME, UNIQUENESS FROM ALL_INDEXES
               WHERE TABLE_OWNER = p_owner AND TABLE_NAME = p_table ORDER BY INDEX_NAME) LOOP
      add(i.INDEX_NAME || ' (' || indexColumns(p_owner, i.INDEX_NAME) || ')'
          || CASE WHEN i.UNIQUENESS = 'UNIQUE' THEN ' UNIQUE' END);
    END LOOP;
  END;

  PROCEDURE addSource (p_owner IN VARCHAR2, p_name IN VARCHAR2, p_type IN VARCHAR2) IS
  BEGIN
    add('###' || p_type || '#' || p_name || '#');
    FOR s IN (SELECT TEXT FROM ALL_SOURCE WHERE OWNER = p_owner AND NAME = p_name AND TYPE = p_type
               ORDER BY LINE) LOOP
      add(RTRIM(s.TEXT, CHR(10) || CHR(13)));
    END LOOP;
  END;

  PROCEDURE GETALLSTRUCTURE (p_owner IN VARCHAR2, p_name IN VARCHAR2, p_type IN VARCHAR2) IS
    v_owner VARCHAR2(30) := UPPER(TRIM(p_owner));
    v_name  VARCHAR2(200) := UPPER(NVL(TRIM(p_name), '%'));
    v_type  VARCHAR2(30) := UPPER(TRIM(p_type));
  BEGIN
    g_lines.DELETE;
    g_count := 0;
    g_next := 1;
    FOR o IN (SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS
               WHERE OWNER = v_owner AND OBJECT_NAME LIKE v_name
                 AND OBJECT_TYPE IN ('TABLE', 'VIEW', 'SEQUENCE', 'INDEX', 'TRIGGER', 'PROCEDURE', 'FUNCTION',
                                     'PACKAGE', 'PACKAGE BODY')
                 AND (v_type IS NULL OR OBJECT_TYPE = v_type)
               ORDER BY OBJECT_TYPE, OBJECT_NAME) LOOP
      IF o.OBJECT_TYPE = 'TABLE' THEN
        addTable(v_owner, o.OBJECT_NAME);
      ELSIF o.OBJECT_TYPE = 'VIEW' THEN
        add('###VIEW#' || o.OBJECT_NAME || '#');
        FOR v IN (SELECT TEXT FROM ALL_VIEWS WHERE OWNER = v_owner AND VIEW_NAME = o.OBJECT_NAME) LOOP
          add(v.TEXT);
        END LOOP;
      ELSIF o.OBJECT_TYPE = 'SEQUENCE' THEN
        add('###SEQUENCE#' || o.OBJECT_NAME || '#');
        FOR s IN (SELECT INCREMENT_BY, MIN_VALUE, MAX_VALUE, CYCLE_FLAG FROM ALL_SEQUENCES
                   WHERE SEQUENCE_OWNER = v_owner AND SEQUENCE_NAME = o.OBJECT_NAME) LOOP
          add('INCREMENT BY ' || s.INCREMENT_BY || ' MINVALUE ' || s.MIN_VALUE || ' MAXVALUE ' || s.MAX_VALUE
              || CASE WHEN s.CYCLE_FLAG = 'Y' THEN ' CYCLE' ELSE ' NOCYCLE' END);
        END LOOP;
      ELSIF o.OBJECT_TYPE = 'INDEX' THEN
        add('###INDEX#' || o.OBJECT_NAME || '#');
        FOR i IN (SELECT TABLE_NAME, UNIQUENESS FROM ALL_INDEXES
                   WHERE OWNER = v_owner AND INDEX_NAME = o.OBJECT_NAME) LOOP
          add(i.TABLE_NAME || ' (' || indexColumns(v_owner, o.OBJECT_NAME) || ')'
              || CASE WHEN i.UNIQUENESS = 'UNIQUE' THEN ' UNIQUE' END);
        END LOOP;
      ELSE
        addSource(v_owner, o.OBJECT_NAME, o.OBJECT_TYPE);
      END IF;
    END LOOP;
    add('###END##');
  END;

  FUNCTION GETFROMTABLE RETURN VARCHAR2 IS
    v_line VARCHAR2(4000);
  BEGIN
    IF g_next > g_count THEN
      RETURN 'NULL';
    END IF;
    v_line := g_lines(g_next);
    g_next := g_next + 1;
    -- An empty source line still counts as a line.
    RETURN NVL(v_line, ' ');
  END;
END PCKSTRUKTURE;
/

-- Switches a rollback segment ONLINE or OFFLINE; ONLINE also takes the
-- other public segments OFFLINE, so that work runs in the large one.
CREATE OR REPLACE PROCEDURE ACTIVATELARGERB (p_name IN VARCHAR2, p_mode IN VARCHAR2) IS
  v_name VARCHAR2(30) := UPPER(TRIM(p_name));
  v_mode VARCHAR2(10) := UPPER(TRIM(p_mode));
  v_n    INTEGER;
BEGIN
  IF v_mode NOT IN ('ONLINE', 'OFFLINE') THEN
    RAISE_APPLICATION_ERROR(-20030, 'Neznan nacin ' || p_mode || ' (ONLINE ali OFFLINE)');
  END IF;
  SELECT COUNT(*) INTO v_n FROM DBA_ROLLBACK_SEGS WHERE SEGMENT_NAME = v_name;
  IF v_n = 0 THEN
    RAISE_APPLICATION_ERROR(-20031, 'Segment ' || p_name || ' ne obstaja');
  END IF;
  IF v_mode = 'ONLINE' THEN
    EXECUTE IMMEDIATE 'ALTER ROLLBACK SEGMENT ' || v_name || ' ONLINE';
    FOR s IN (SELECT SEGMENT_NAME FROM DBA_ROLLBACK_SEGS
               WHERE OWNER = 'PUBLIC' AND SEGMENT_NAME <> v_name AND STATUS = 'ONLINE') LOOP
      EXECUTE IMMEDIATE 'ALTER ROLLBACK SEGMENT ' || s.SEGMENT_NAME || ' OFFLINE';
    END LOOP;
  ELSE
    FOR s IN (SELECT SEGMENT_NAME FROM DBA_ROLLBACK_SEGS
               WHERE OWNER = 'PUBLIC' AND SEGMENT_NAME <> v_name AND STATUS = 'OFFLINE') LOOP
      EXECUTE IMMEDIATE 'ALTER ROLLBACK SEGMENT ' || s.SEGMENT_NAME || ' ONLINE';
    END LOOP;
    EXECUTE IMMEDIATE 'ALTER ROLLBACK SEGMENT ' || v_name || ' OFFLINE';
  END IF;
END;
/

-- One monitor sample: free space of the watched tablespaces against the
-- limits of VMON_PARAM, the open transactions and the sessions that have run
-- long, written into VMON_TRANS, VMON_LONGQU and (when over a limit)
-- VMON_WARNING.
CREATE OR REPLACE PROCEDURE VESK_MONITOR IS
  v_spaces VARCHAR2(2000);
  v_small  NUMBER;
  v_large  NUMBER;
  v_now    DATE := SYSDATE;
  v_n      INTEGER;
BEGIN
  SELECT MAX(TS_TABLESPACES), MAX(TS_MALAMEJA), MAX(TS_VELIKAMEJA)
    INTO v_spaces, v_small, v_large FROM VMON_PARAM;
  v_spaces := '; ' || UPPER(REPLACE(v_spaces, ' ')) || ';';
  v_spaces := REPLACE(v_spaces, ';', '; ');
  FOR t IN (SELECT TABLESPACE_NAME, ROUND(SUM(BYTES) / 1048576, 2) FREE_MB
              FROM DBA_FREE_SPACE GROUP BY TABLESPACE_NAME ORDER BY TABLESPACE_NAME) LOOP
    IF INSTR(v_spaces, '; ' || t.TABLESPACE_NAME || ';') > 0 THEN
      IF t.FREE_MB < NVL(v_small, 0) THEN
        INSERT INTO VMON_WARNING (MESSTYPE, WRITEDATE, PRIORITY, DELETED, MESSTXT)
        VALUES ('TS_FREESPACE', v_now, 1, 'N',
                'Tablespace ' || t.TABLESPACE_NAME || ': prosto le ' || t.FREE_MB || ' MB');
      ELSIF t.FREE_MB < NVL(v_large, 0) THEN
        INSERT INTO VMON_WARNING (MESSTYPE, WRITEDATE, PRIORITY, DELETED, MESSTXT)
        VALUES ('TS_FREESPACE', v_now, 2, 'N',
                'Tablespace ' || t.TABLESPACE_NAME || ': prosto ' || t.FREE_MB || ' MB');
      END IF;
    END IF;
  END LOOP;
  v_n := 0;
  FOR s IN (SELECT SID, USERNAME, OSUSER, PROGRAM, LOGON_TIME FROM V$SESSION
             WHERE USERNAME IS NOT NULL AND STATUS = 'ACTIVE' AND SID <> SYS_CONTEXT('USERENV', 'SID')) LOOP
    INSERT INTO VMON_TRANS (SAMPLEDATE, SID, USERNAME, OSUSER, PROGRAM, STARTTIME, USED_UBLK, TABLES)
    VALUES (v_now, s.SID, s.USERNAME, SUBSTR(s.OSUSER, 1, 30), SUBSTR(s.PROGRAM, 1, 64), s.LOGON_TIME, 0, NULL);
    IF s.LOGON_TIME < v_now - 1 / 24 THEN
      INSERT INTO VMON_LONGQU (SAMPLEDATE, USERNAME, QU, EXECUTIONS, ROWSPEREXEC, BUFFERGETS, ROWSPROCESSED,
                               ELAPSEDSEC)
      VALUES (v_now, s.USERNAME, 'SID ' || s.SID || ': ' || s.PROGRAM, 1, 0, 0, 0,
              ROUND((v_now - s.LOGON_TIME) * 86400));
    END IF;
    v_n := v_n + 1;
  END LOOP;
  IF v_n > 0 THEN
    INSERT INTO VMON_WARNING (MESSTYPE, WRITEDATE, PRIORITY, DELETED, MESSTXT)
    VALUES ('TRANSAKCIJE', v_now, 3, 'N', 'Aktivnih sej: ' || v_n);
  END IF;
  COMMIT;
END;
/

GRANT EXECUTE ON PCKSTRUKTURE TO KVR;
GRANT EXECUTE ON ACTIVATELARGERB TO KVR;
