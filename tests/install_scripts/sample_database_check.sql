SET NOCOUNT ON
SELECT AuthorId, LastName, FirstName, Country FROM dbo.Authors ORDER BY AuthorId
SELECT TitleId, AuthorId, Title, Price, DATALENGTH(Cover) AS CoverBytes, CONVERT(varchar(40), Cover, 1) AS CoverStart FROM dbo.Titles ORDER BY TitleId
SELECT TitleId, SUM(Quantity) AS Quantity FROM dbo.Sales GROUP BY TitleId ORDER BY TitleId
SELECT TitleId, Title, Author, Sold FROM dbo.TitleSales ORDER BY TitleId
SELECT CAST(objname AS varchar(12)) AS objname, CAST(value AS varchar(45)) AS description FROM fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', NULL, NULL, NULL) ORDER BY objname
SELECT CAST(objname AS varchar(12)) AS objname, CAST(value AS varchar(45)) AS description FROM fn_listextendedproperty(N'MS_Description', N'SCHEMA', N'dbo', N'TABLE', N'Titles', N'COLUMN', NULL)
SELECT CAST(o.name AS varchar(20)) AS name, o.type FROM sys.objects o WHERE o.type IN ('U', 'V', 'P') ORDER BY o.name
EXEC sp_helptext N'dbo.AddSale'
