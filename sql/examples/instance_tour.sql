-- A tour of the embedded instance on the demo database, run as SYS:
--   build/src/app/vesk_instance run DEMO SYS --sysdba < sql/examples/instance_tour.sql
-- (the password of SYS is Demo.DEMO.SYS in the secrets file). It changes
-- nothing that stays: every change is rolled back or undone at the end.

set serveroutput on
prompt == The instance
select banner from v$version;
select instance_name, status, logins from v$instance;
select name, value from v$parameter where name in ('compatible', 'job_queue_processes', 'nls_date_format');

prompt == The application schemas and their objects
select username, account_status from dba_users
 where username in ('TRAL', 'VAROZO', 'VESK_UTIL', 'VESK_AUDIT') order by username;
select owner, object_type, count(*) objects, sum(decode(status, 'INVALID', 1, 0)) invalid
  from dba_objects where owner in ('TRAL', 'VESK_UTIL') group by owner, object_type order by 1, 2;

prompt == Constraints: the disabled key and its orphans
select constraint_name, constraint_type, status, validated from dba_constraints
 where owner = 'TRAL' and table_name = 'POSTAVKA' order by constraint_name;
alter table tral.postavka enable constraint postavka_artikel_fk;
select count(*) orphans from tral.postavka p
 where not exists (select 1 from tral.artikel a where a.artikel_id = p.artikel_id);

prompt == Privileges: a plain user sees only what was granted
select grantee, privilege from dba_tab_privs
 where owner = 'VESK_UTIL' and table_name = 'VESK_INSTALATIONS' order by grantee, privilege;
select granted_role from dba_role_privs where grantee = 'ANOVAK' order by 1;

prompt == Sessions, pipes, jobs and links
select sid, serial#, username, program from v$session where username is not null order by sid;
select name, type from v$db_pipes order by name;
select job, log_user, broken, what from dba_jobs order by job;
select owner, db_link, username, host from dba_db_links order by owner, db_link;

prompt == PL/SQL
begin
  dbms_output.put_line('Organisation: ' || nvl(tral.pckLogParam.getUser, '(no application user yet)'));
  for t in (select table_name from dba_tables where owner = 'TRAL' and table_name like 'P%' order by 1) loop
    dbms_output.put_line('  TRAL.' || t.table_name);
  end loop;
end;
/
select owner, name, type, line, text from dba_errors where owner = 'TRAL' order by name, type, sequence;
rollback;
