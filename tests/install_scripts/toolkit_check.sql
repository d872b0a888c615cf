SET NOCOUNT ON
EXEC dbo.Quay_ObjectList @Type = 'P'
SELECT CAST(Command AS varchar(40)) AS Command, ErrorNumber FROM dbo.CommandLog ORDER BY Id
SELECT CAST(name AS varchar(10)) AS name, CAST(value AS varchar(10)) AS value FROM fn_listextendedproperty(NULL, 'SCHEMA', 'dbo', 'PROCEDURE', 'Quay_RunCommand', NULL, NULL)
SELECT CAST(state_desc AS varchar(5)) AS state, CAST(permission_name AS varchar(10)) AS permission, CAST(OBJECT_NAME(major_id) AS varchar(20)) AS object, CAST(grantee AS varchar(15)) AS grantee FROM sys.database_permissions ORDER BY object, permission
SELECT CAST(dbo.Quay_QuoteList(N'a,b') AS varchar(10)) AS quoted
SELECT CAST(ROUTINE_NAME AS varchar(20)) AS name, CAST(ROUTINE_TYPE AS varchar(10)) AS type FROM INFORMATION_SCHEMA.ROUTINES ORDER BY name
SELECT CASE WHEN OBJECT_DEFINITION(OBJECT_ID(N'dbo.Quay_RunCommand')) LIKE N'%CREATE PROCEDURE dbo.Quay_RunCommand%@Execute char(1)%' THEN 'altered' ELSE 'stub' END AS body
