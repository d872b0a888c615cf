/*
  Harbor Books sample database.

  Installs the tables, views and procedures of a small bookshop, with
  descriptions of each as extended properties, and fills them with sample
  rows (their keys given, so that the rows are the same on every install).
*/
SET NOCOUNT ON
GO
PRINT 'Harbor Books: creating tables'
GO
IF OBJECT_ID(N'dbo.Sales', N'U') IS NOT NULL DROP TABLE dbo.Sales
IF OBJECT_ID(N'dbo.Titles', N'U') IS NOT NULL DROP TABLE dbo.Titles
IF OBJECT_ID(N'dbo.Authors', N'U') IS NOT NULL DROP TABLE dbo.Authors
GO
CREATE TABLE dbo.Authors (
    AuthorId int IDENTITY(1,1) NOT NULL CONSTRAINT PK_Authors PRIMARY KEY CLUSTERED,
    LastName nvarchar(40) NOT NULL,
    FirstName nvarchar(20) NULL,
    Country char(2) NOT NULL CONSTRAINT DF_Authors_Country DEFAULT ('GB')
)
GO
CREATE TABLE dbo.Titles (
    TitleId int IDENTITY(100,1) NOT NULL CONSTRAINT PK_Titles PRIMARY KEY,
    AuthorId int NOT NULL CONSTRAINT FK_Titles_Authors FOREIGN KEY REFERENCES dbo.Authors (AuthorId),
    Title nvarchar(80) NOT NULL,
    Price money NULL,
    Cover varbinary(max) NULL
)
GO
CREATE TABLE dbo.Sales (
    SaleId int IDENTITY(1,1) NOT NULL,
    TitleId int NOT NULL,
    Quantity smallint NOT NULL,
    SoldOn datetime NOT NULL
)
GO
CREATE NONCLUSTERED INDEX IX_Sales_TitleId ON dbo.Sales (TitleId)
GO
PRINT 'Harbor Books: describing tables'
GO
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'People who wrote the titles on sale.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Authors'
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'Family name as printed on the cover.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Authors',
    @level2type = N'COLUMN', @level2name = N'LastName'
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'Books on sale.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Titles'
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'A small picture of the front cover, PNG.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Titles',
    @level2type = N'COLUMN', @level2name = N'Cover'
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'One line a sale.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'TABLE', @level1name = N'Sales'
GO
PRINT 'Harbor Books: filling tables'
GO
SET IDENTITY_INSERT dbo.Authors ON
INSERT INTO dbo.Authors (AuthorId, LastName, FirstName, Country) VALUES (1, N'Okafor', N'Ada', 'NG')
INSERT INTO dbo.Authors (AuthorId, LastName, FirstName, Country) VALUES (2, N'Lindqvist', N'Sven', 'SE')
INSERT INTO dbo.Authors (AuthorId, LastName, FirstName, Country) VALUES (3, N'Moreau', NULL, 'FR')
SET IDENTITY_INSERT dbo.Authors OFF
GO
SET IDENTITY_INSERT dbo.Titles ON
INSERT INTO dbo.Titles (TitleId, AuthorId, Title, Price, Cover)
VALUES (100, 1, N'Tides of Lagos', $14.99, 0x89504E470D0A1A0A0000000D49484452)
INSERT INTO dbo.Titles (TitleId, AuthorId, Title, Price, Cover)
VALUES (101, 2, N'Winter Harbour', $9.50, NULL)
INSERT INTO dbo.Titles (TitleId, AuthorId, Title, Price, Cover)
VALUES (102, 3, N'Le Phare', 12, 0x89504E47)
SET IDENTITY_INSERT dbo.Titles OFF
GO
INSERT INTO dbo.Sales (TitleId, Quantity, SoldOn) VALUES (100, 3, '2024-03-01T10:15:00')
INSERT INTO dbo.Sales (TitleId, Quantity, SoldOn) VALUES (100, 1, '2024-03-02T16:40:00')
INSERT INTO dbo.Sales (TitleId, Quantity, SoldOn) VALUES (102, 2, '2024-03-02T09:05:00')
GO
PRINT 'Harbor Books: creating views and procedures'
GO
IF OBJECT_ID(N'dbo.TitleSales', N'V') IS NOT NULL DROP VIEW dbo.TitleSales
GO
CREATE VIEW dbo.TitleSales
AS
SELECT t.TitleId, t.Title, a.LastName AS Author, SUM(s.Quantity) AS Sold
FROM dbo.Titles t
JOIN dbo.Authors a ON a.AuthorId = t.AuthorId
LEFT JOIN dbo.Sales s ON s.TitleId = t.TitleId
GROUP BY t.TitleId, t.Title, a.LastName
GO
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'Copies sold of each title.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'VIEW', @level1name = N'TitleSales'
GO
IF OBJECT_ID(N'dbo.AddSale', N'P') IS NOT NULL DROP PROCEDURE dbo.AddSale
GO
CREATE PROCEDURE dbo.AddSale
    @TitleId int,
    @Quantity smallint = 1
AS
BEGIN
    SET NOCOUNT ON
    IF NOT EXISTS (SELECT * FROM dbo.Titles WHERE TitleId = @TitleId)
    BEGIN
        RAISERROR('No title %d.', 16, 1, @TitleId)
        RETURN 1
    END
    INSERT INTO dbo.Sales (TitleId, Quantity, SoldOn) VALUES (@TitleId, @Quantity, GETDATE())
    RETURN 0
END
GO
EXEC sys.sp_addextendedproperty @name = N'MS_Description', @value = N'Records the sale of copies of a title.',
    @level0type = N'SCHEMA', @level0name = N'dbo', @level1type = N'PROCEDURE', @level1name = N'AddSale'
GO
DECLARE @rc int
EXEC @rc = dbo.AddSale @TitleId = 101, @Quantity = 4
IF @rc <> 0 RAISERROR('AddSale failed.', 16, 1)
GO
PRINT 'Harbor Books: ' + CAST((SELECT COUNT(*) FROM dbo.Titles) AS varchar(10)) + ' titles, '
    + CAST((SELECT SUM(Quantity) FROM dbo.Sales) AS varchar(10)) + ' copies sold'
GO
