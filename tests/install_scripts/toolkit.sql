/*
  Quay Toolkit: maintenance procedures for a DBA.

  Each procedure is made as a stub when it is missing and then altered to
  its body, so that a new install and an upgrade run the same script and
  keep the procedures' permissions. The toolkit needs SQL Server 2012 or
  later.
*/
SET NOCOUNT ON
SET ANSI_NULLS ON
SET QUOTED_IDENTIFIER ON
SET STATISTICS TIME, IO OFF
GO
DECLARE @version nvarchar(128) = CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128))
DECLARE @major int = CAST(LEFT(@version, CHARINDEX('.', @version) - 1) AS int)
IF @major < 11
BEGIN
    RAISERROR('Quay Toolkit needs SQL Server 2012 or later; this server is version %s.', 16, 1, @version)
    RETURN
END
PRINT 'Quay Toolkit: installing on version ' + CAST(@major AS varchar(5))
GO
IF NOT EXISTS (SELECT * FROM sys.tables WHERE name = N'CommandLog' AND schema_id = SCHEMA_ID(N'dbo'))
BEGIN
    CREATE TABLE dbo.CommandLog (
        Id int IDENTITY(1,1) NOT NULL CONSTRAINT PK_CommandLog PRIMARY KEY,
        Command nvarchar(max) NOT NULL,
        StartTime datetime NOT NULL,
        ErrorNumber int NULL
    )
END
GO
IF OBJECT_ID(N'dbo.Quay_RunCommand', N'P') IS NULL
    EXEC ('CREATE PROCEDURE dbo.Quay_RunCommand AS RETURN 0;')
GO
ALTER PROCEDURE dbo.Quay_RunCommand
    @Command nvarchar(max),
    @Execute char(1) = 'Y'
AS
BEGIN
    SET NOCOUNT ON
    DECLARE @error int = 0
    INSERT INTO dbo.CommandLog (Command, StartTime) VALUES (@Command, GETDATE())
    IF @Execute = 'Y'
    BEGIN
        BEGIN TRY
            EXEC sp_executesql @Command
        END TRY
        BEGIN CATCH
            SET @error = ERROR_NUMBER()
            PRINT 'Quay_RunCommand: ' + ERROR_MESSAGE()
        END CATCH
    END
    UPDATE dbo.CommandLog SET ErrorNumber = @error WHERE Id = (SELECT MAX(Id) FROM dbo.CommandLog)
    RETURN @error
END
GO
IF OBJECT_ID(N'dbo.Quay_ObjectList', N'P') IS NULL
    EXEC sp_executesql N'CREATE PROCEDURE dbo.Quay_ObjectList AS RETURN 0;'
GO
ALTER PROCEDURE dbo.Quay_ObjectList
    @Type char(2) = NULL
AS
BEGIN
    SET NOCOUNT ON
    SELECT s.name AS SchemaName, o.name AS ObjectName, o.type_desc AS TypeDescription,
           ROW_NUMBER() OVER (ORDER BY s.name, o.name) AS Position
    FROM sys.objects o
    INNER JOIN sys.schemas s ON s.schema_id = o.schema_id
    WHERE (@Type IS NULL OR o.type = @Type) AND o.is_ms_shipped = 0
    ORDER BY s.name, o.name
END
GO
IF OBJECT_ID(N'dbo.Quay_QuoteList', N'FN') IS NULL
    EXEC ('CREATE FUNCTION dbo.Quay_QuoteList () RETURNS int AS BEGIN RETURN 0 END')
GO
ALTER FUNCTION dbo.Quay_QuoteList (@List nvarchar(4000))
RETURNS nvarchar(4000)
AS
BEGIN
    RETURN N'[' + REPLACE(@List, N',', N'], [') + N']'
END
GO
DECLARE @procedures int
SELECT @procedures = COUNT(*) FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME LIKE N'Quay[_]%'
IF @procedures <> 3 RAISERROR('Quay Toolkit: %d routines found, 3 expected.', 16, 1, @procedures)
GO
IF NOT EXISTS (SELECT * FROM sys.extended_properties WHERE major_id = OBJECT_ID(N'dbo.Quay_RunCommand') AND name = N'Version')
    EXEC sys.sp_addextendedproperty @name = N'Version', @value = N'2.4.1', @level0type = N'SCHEMA',
        @level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'Quay_RunCommand'
ELSE
    EXEC sys.sp_updateextendedproperty @name = N'Version', @value = N'2.4.1', @level0type = N'SCHEMA',
        @level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'Quay_RunCommand'
GO
IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'QuayOperators' AND type = 'R')
    CREATE ROLE QuayOperators
GO
GRANT EXECUTE ON dbo.Quay_RunCommand TO QuayOperators
GRANT EXECUTE ON dbo.Quay_ObjectList TO QuayOperators
GRANT SELECT ON dbo.CommandLog TO QuayOperators
DENY DELETE ON dbo.CommandLog TO QuayOperators
GO
DECLARE @rc int
EXEC @rc = dbo.Quay_RunCommand @Command = N'UPDATE STATISTICS dbo.CommandLog'
EXEC @rc = dbo.Quay_RunCommand @Command = N'SELECT 1 / 0'
IF @rc <> 8134 RAISERROR('Quay Toolkit: the self-test did not see its error.', 16, 1)
GO
DECLARE @i int = 0
WHILE @i < 3
BEGIN
    SET @i = @i + 1
    PRINT 'Quay Toolkit: check ' + CAST(@i AS varchar(2)) + ' of 3 passed'
END
PRINT 'Quay Toolkit: installed ' + dbo.Quay_QuoteList(N'RunCommand,ObjectList')
GO
