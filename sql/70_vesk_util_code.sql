-- Stored code of the utility schema VESK_UTIL: the script-log filter, the
-- table-length snapshot and the analyze job. Run as SYS (AS SYSDBA) after
-- 20_vesk_util.sql; CREATE OR REPLACE makes it rerunnable. The structure
-- package and the monitor come with their own script.

ALTER SESSION SET CURRENT_SCHEMA = VESK_UTIL;

-- 'T' when the statement text of the VESK_EXS row holds the filter
-- (case-insensitive), 'F' otherwise.
CREATE OR REPLACE FUNCTION getMemoFiltExs (p_rowid IN ROWID, p_filter IN VARCHAR2) RETURN VARCHAR2 IS
  v_text LONG;
BEGIN
  SELECT SCRIPT_CONT INTO v_text FROM VESK_EXS WHERE ROWID = p_rowid;
  IF p_filter IS NULL OR INSTR(UPPER(v_text), UPPER(p_filter)) > 0 THEN
    RETURN 'T';
  END IF;
  RETURN 'F';
EXCEPTION
  WHEN NO_DATA_FOUND THEN
    RETURN 'F';
END;
/

-- One snapshot: a VESK_DT_MAIN row and the row count of every table of the
-- owners listed in VMON_PARAM.DT_OWNERS ("; " list), except VESK_DT_EXCL.
CREATE OR REPLACE PROCEDURE VESK_DT_COUNT IS
  v_owners VARCHAR2(2000);
  v_idx    INTEGER;
  v_count  NUMBER;
BEGIN
  SELECT MAX(DT_OWNERS) INTO v_owners FROM VMON_PARAM;
  v_owners := '; ' || UPPER(REPLACE(v_owners, ' ')) || ';';
  v_owners := REPLACE(v_owners, ';', '; ');
  SELECT NVL(MAX(IDXOFDT), 0) + 1 INTO v_idx FROM VESK_DT_MAIN;
  INSERT INTO VESK_DT_MAIN (IDXOFDT, DATEOFDT) VALUES (v_idx, SYSDATE);
  FOR t IN (SELECT OWNER, TABLE_NAME FROM ALL_TABLES
             WHERE INSTR(v_owners, '; ' || OWNER || ';') > 0
               AND (OWNER, TABLE_NAME) NOT IN (SELECT OWNEROFDT, TABLEOFDT FROM VESK_DT_EXCL)
             ORDER BY OWNER, TABLE_NAME) LOOP
    EXECUTE IMMEDIATE 'SELECT COUNT(*) FROM "' || t.OWNER || '"."' || t.TABLE_NAME || '"' INTO v_count;
    INSERT INTO VESK_DT_COL (IDXOFDT, TABLEOFDT, RECOFDT) VALUES (v_idx, t.OWNER || '.' || t.TABLE_NAME, v_count);
  END LOOP;
  COMMIT;
END;
/

-- Gathers optimizer statistics of the application schemas.
CREATE OR REPLACE PROCEDURE VESK_ANALYZE (p_owner IN VARCHAR2 DEFAULT 'TRAL') IS
BEGIN
  DBMS_STATS.GATHER_SCHEMA_STATS(p_owner);
END;
/

GRANT EXECUTE ON getMemoFiltExs TO PUBLIC;
GRANT EXECUTE ON VESK_DT_COUNT TO KVR;
CREATE OR REPLACE PUBLIC SYNONYM VESK_DT_COUNT FOR VESK_UTIL.VESK_DT_COUNT;
