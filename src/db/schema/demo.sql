-- Demo reference data: one company with one branch in São Paulo (IBGE state code 35), its store,
-- two cash registers, products with fiscal rates, the service-charge and delivery-fee products, a
-- customer with a consumer, and four open orders (a table, a tab, a delivery and a counter order)
-- ready to be closed. Runs unchanged on SQLite and PostgreSQL and only inserts rows whose key is
-- not there yet, so loading it twice changes nothing and never overwrites edited settings.
-- Flags are "S"/"N"; every partner integration is off, so a closing needs no outside service.

-- Company, branch, address and state -------------------------------------------------------------

INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA)
VALUES ('0001', 'Zel Restaurantes Ltda')
ON CONFLICT DO NOTHING;

-- IDCUMUPISCOFIL "S": PIS 1.65 and COFINS 7.6 in the tax estimate, as in the fiscal rates below.
INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDEMPRESA, NRINSJURFILI, IDUTLNFSVENCONS, IDCUMUPISCOFIL)
VALUES ('0001', 'Zel Paulista', '0001', '12345678000195', 'N', 'S')
ON CONFLICT DO NOTHING;

INSERT INTO ESTADO (SGESTADO, NMESTADO, CDESTADOIBGE, HRDIFUTCFUSO, CDPAIS)
VALUES ('SP', 'São Paulo', '35', '-03:00', '1058'),
       ('RJ', 'Rio de Janeiro', '33', '-03:00', '1058')
ON CONFLICT DO NOTHING;

-- The principal address ("P") is the one the NFC-e configuration reads.
INSERT INTO ENDEFILI (CDFILIAL, IDTPENDEFILI, DSENDEFILI, NRENDEFILI, DSBAIRROFILI, CDMUNICIPIO,
                      SGESTADO, CDPAIS, NRCEPFILI)
VALUES ('0001', 'P', 'Avenida Paulista', '1000', 'Bela Vista', '3550308', 'SP', '1058', '01310100')
ON CONFLICT DO NOTHING;

-- Store and cash registers -----------------------------------------------------------------------

-- The store bills its service charge and its delivery fee as products ("P").
INSERT INTO LOJA (CDFILIAL, CDLOJA, NMLOJA, CDPRODCOMVEN, CDPRODCONSUM, IDTRATTAXASERV,
                  CDPRODTAXASERV, CDPRODTXEXCEDE, IDTRATTAXAENTR, CDPRODTAXAENTR, NRTEMPOPRODUCAO,
                  IDUTLINTEGCOM, CDBRANDIDGCOM)
VALUES ('0001', '001', 'Salão Principal', NULL, NULL, 'P', '9001', '9002', 'P', '9003', 15, 'N',
        NULL)
ON CONFLICT DO NOTHING;

-- Register 001 has a SAT device of kind "P"; register 002 another kind.
INSERT INTO CAIXA (CDFILIAL, CDCAIXA, NMCAIXA, CDLOJA, CDSAT, IDTPEQUSAT, IDHABCAIXAVENDA,
                   IDUTCXDRIVETHU, IDUTLCOMUDIRMFE, IDUTILSATCOMP)
VALUES ('0001', '001', 'Caixa 1', '001', '900001234', 'P', 'PDV', 'N', 'S', 'N'),
       ('0001', '002', 'Caixa 2', '001', '900005678', 'H', 'PDV', 'N', 'S', 'N')
ON CONFLICT DO NOTHING;

INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR)
VALUES ('0001', 'Operador Demonstração')
ON CONFLICT DO NOTHING;

INSERT INTO FILIOPER (CDOPERADOR, CDFILIAL)
VALUES ('0001', '0001')
ON CONFLICT DO NOTHING;

INSERT INTO VENDEDOR (CDVENDEDOR, NMVENDEDOR)
VALUES ('0001', 'Garçom Demonstração')
ON CONFLICT DO NOTHING;

-- Settings ---------------------------------------------------------------------------------------

-- The branch's sale parameters. Default customer 0000000001 (final consumer); product group 01
-- classifies the items; of the partner programmes only 4ALL loyalty is on (it is called for
-- orders that carry a 4ALL CPF); online statement and pager off; NFC-e without the
-- electronic-invoice integration, so the sale recorder writes the NFC-e data itself.
INSERT INTO PARAVEND (CDFILIAL, CDPARAVEND, IDORIGVENDA, CDTABEPREC, IDALTPRECO, CDGRPRODPDV,
                      IDUTSUBTCONS, CDCLIENTE, CDCCUSCLIE, IDEXTCONSONLINE, CDURLWSEXTCONS,
                      IDUTLINTFACELE, IDUTILFID4ALL, CDURLWSFID4ALL, IDUTILFIDUDS, CDURLWSFIDUDS,
                      IDUTILINTEPROMO, CDURLINTEPROMO, IDEXTCONSCENTRAL, IDDEBCONSCENTRAL,
                      IDUSAPGEDIG, IDUTILINTVALPRE, CDURLINTVALPRE, NRSEGREQVALPRE, IDUTICOREBANC,
                      CDURLCOREBANC, NRTEMPOCOREBANC, IDUTILINTOLGA, CDURLINTOLGA, IDUTILFIXECRM,
                      CDURLFIXECRM, CDURLWSNFC, CDCODSCONSHOMO, CDCODSCONSPROD, IDPERVENDCONTSP,
                      IDEXIBMSGREJNFCE, IDADESAOREFTRIB, IDINTBOLETCHILE, IDCONSUBDESFOL,
                      IDCOMPPISCOFINS, CDTPOPERCNTREC, BS64IMGPGEDIG, IDUSATMPMEDPGE, DSENDPGEDIG,
                      IDMSGATRASOPGE, IDSEQEXPGEDIG, VRMINSANGRIA, VRMAXSANGRIA)
VALUES ('0001', '001', 'Z', '001', 'N', '01',
        'N', '0000000001', '001', 'N', NULL,
        'N', 'S', 'https://fid4all.example/api', 'N', NULL,
        'N', NULL, 'N', 'N',
        'N', 'N', NULL, 30, 'N',
        NULL, 30, 'N', NULL, 'N',
        NULL, 'https://nfce.fazenda.sp.gov.br/ws', 'CSC-HOMOLOGACAO', 'CSC-PRODUCAO', 'S',
        'S', 'N', 'N', 'N',
        'N', '001', NULL, 'N', 'Avenida Paulista, 1000',
        'N', 'N', 500, 1000)
ON CONFLICT DO NOTHING;

-- The one row of general parameters: the online-loyalty service (asked for the sales of a
-- consumer while the branch's online campaign runs); no pager or cash-back service configured.
INSERT INTO GERPARAMGERAL (CDGERPARAM, CDURLFIDONLINE, CDURLPGEDIG, CDURLGCOM, IDTOKENAPIGCOM)
VALUES ('1', 'https://fidelidade.example/api', NULL, NULL, NULL)
ON CONFLICT DO NOTHING;

-- Receipt kinds: "4" cash (drawer limits), "A" customer account, "9" consumer balance.
INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE)
VALUES ('001', 'Dinheiro', '4'),
       ('002', 'Cartão de crédito', '1'),
       ('003', 'Cartão de débito', '2'),
       ('004', 'Conta cliente', 'A'),
       ('005', 'Saldo consumidor', '9')
ON CONFLICT DO NOTHING;

-- Taxes and products -----------------------------------------------------------------------------

-- ICMS rates (the item's tax), and PIS (NF-e code 50) and COFINS (60) for the base rules.
INSERT INTO IMPOSTO (CDIMPOSTO, NMIMPOSTO, IDTPIMPOSFIS, CDINTIMPOSTO, IDTRATIMPO, CDIMPOSTONFE)
VALUES ('T18', 'ICMS 18%', 'T', 'T18', 'N', NULL),
       ('T12', 'ICMS 12%', 'T', 'T12', 'N', NULL),
       ('FF', 'ICMS substituição tributária', 'F', 'FF', 'N', NULL),
       ('II', 'ICMS isento', 'I', 'II', 'N', NULL),
       ('50', 'PIS', 'P', '50', 'N', '50'),
       ('60', 'COFINS', 'C', '60', 'N', '60')
ON CONFLICT DO NOTHING;

INSERT INTO UNIDMEDIDA (SGUNIDADE, NMUNIDADE)
VALUES ('UN', 'Unidade')
ON CONFLICT DO NOTHING;

-- 9001 to 9003 are the store's service charge, excess service charge and delivery fee.
INSERT INTO PRODUTO (CDPRODUTO, NMPRODUTO, DSCOMPLNOME, CDARVPROD, SGUNIDADE, CDCLASFISC, CDCEST,
                     CDCBENEF, CDREGRAFISPDV, IDPESAPROD)
VALUES ('0001', 'X-Burger', 'X-Burger da casa', '01.01', 'UN', '21069090', '1703600', NULL, NULL, 'N'),
       ('0002', 'Refrigerante lata', 'Refrigerante lata 350 ml', '02.01', 'UN', '22021000', '0300700', NULL, NULL, 'N'),
       ('0003', 'Batata frita', 'Porção de batata frita', '01.02', 'UN', '20052000', '1703600', NULL, NULL, 'N'),
       ('0004', 'Água mineral', 'Água mineral 500 ml', '02.02', 'UN', '22011000', '0300400', NULL, NULL, 'N'),
       ('0005', 'Cerveja long neck', 'Cerveja long neck 355 ml', '02.03', 'UN', '22030000', '0302100', NULL, NULL, 'N'),
       ('9001', 'Taxa de serviço', 'Taxa de serviço 10%', '09.01', 'UN', '00000000', NULL, NULL, NULL, 'N'),
       ('9002', 'Taxa de serviço excedente', 'Taxa de serviço excedente', '09.02', 'UN', '00000000', NULL, NULL, NULL, 'N'),
       ('9003', 'Taxa de entrega', 'Taxa de entrega', '09.03', 'UN', '00000000', NULL, NULL, NULL, 'N')
ON CONFLICT DO NOTHING;

-- One fiscal-rates row per product of the branch (the tax lookup and the tax adjustment each take
-- one row per item). PIS and COFINS rates are texts with a decimal point.
INSERT INTO ALIQIMPFIS (CDFILIAL, CDPRODUTO, CDIMPOSTO, VRPEALIMPFIS, IDTPIMPOSFIS, CDCSTICMS,
                        CDCSTPISCOF, CDCFOPPFIS, VRALIQPIS, VRALIQCOFINS, IDMODALBASECALC,
                        VRPERCREDUCAO, VRPEALIMPFISEF, VRPERCREDUCAOEF, CDCBENEF, VRALIQIBPT,
                        VRALIQIBPTES, CDCEST, VRALIQFCP, VRALIQICMSDES, CDNATUREC, VRALIQISS,
                        VRALIQCREDPRES)
VALUES ('0001', '0001', 'T18', 18, 'T', '00', '01', '5102', '1.65', '7.6', '3', 0, 0, 0, NULL, 13.45, 18, '1703600', 0, 0, NULL, 0, 0),
       ('0001', '0002', 'FF', 0, 'F', '60', '04', '5405', '', '', '3', 0, 0, 0, NULL, 14.2, 18, '0300700', 0, 0, NULL, 0, 0),
       ('0001', '0003', 'T18', 18, 'T', '20', '01', '5102', '1.65', '7.6', '3', 20, 0, 0, NULL, 13.45, 18, '1703600', 0, 0, NULL, 0, 0),
       ('0001', '0004', 'T12', 12, 'T', '00', '01', '5102', '1.65', '7.6', '3', 0, 0, 0, NULL, 8.5, 12, '0300400', 0, 0, NULL, 0, 0),
       ('0001', '0005', 'FF', 0, 'F', '60', '04', '5405', '', '', '3', 0, 0, 0, NULL, 16.75, 18, '0302100', 0, 0, NULL, 0, 0),
       ('0001', '9001', 'II', 0, 'I', '40', '07', '5102', '', '', '3', 0, 0, 0, NULL, 0, 0, NULL, 0, 0, NULL, 0, 0),
       ('0001', '9002', 'II', 0, 'I', '40', '07', '5102', '', '', '3', 0, 0, 0, NULL, 0, 0, NULL, 0, 0, NULL, 0, 0),
       ('0001', '9003', 'II', 0, 'I', '40', '07', '5102', '', '', '3', 0, 0, 0, NULL, 0, 0, NULL, 0, 0, NULL, 0, 0)
ON CONFLICT DO NOTHING;

-- Product group 01 of the point of sale, classified in the shared tree (branch "P").
INSERT INTO GRUPPROD (CDGRUPPROD, NMGRUPPROD)
VALUES ('01', 'Cardápio')
ON CONFLICT DO NOTHING;

INSERT INTO PRSUBGRPROD (CDGRUPPROD, CDSUBGRPROD, CDPRODUTO, CDFILISUBGR)
VALUES ('01', '001', '0001', 'P'),
       ('01', '001', '0003', 'P'),
       ('01', '002', '0002', 'P'),
       ('01', '002', '0004', 'P'),
       ('01', '002', '0005', 'P')
ON CONFLICT DO NOTHING;

INSERT INTO PRODLOJA (CDFILIAL, CDLOJA, CDPRODUTO)
VALUES ('0001', '001', '0001'), ('0001', '001', '0002'), ('0001', '001', '0003'),
       ('0001', '001', '0004'), ('0001', '001', '0005')
ON CONFLICT DO NOTHING;

-- Kitchen observations.
INSERT INTO GRUPOCOR (CDGRPOCOR, NMGRPOCOR)
VALUES ('01', 'Ponto da carne')
ON CONFLICT DO NOTHING;

INSERT INTO OCORRENCIA (CDGRPOCOR, CDOCORR, DSOCORR, CDEXTOBSPROD)
VALUES ('01', '001', 'Mal passado', 'MP'),
       ('01', '002', 'Ao ponto', 'AP'),
       ('01', '003', 'Bem passado', 'BP')
ON CONFLICT DO NOTHING;

-- Customers, consumers and balance families ------------------------------------------------------

-- 0000000001 is the branch's default customer (final consumer); 0000000002 a company whose
-- consumer 0000000001 buys on the company's account.
INSERT INTO CLIENTE (CDCLIENTE, NMFANTCLIE, NMRAZSOCCLIE, NRINSJURCLIE)
VALUES ('0000000001', 'Consumidor final', 'Consumidor final', NULL),
       ('0000000002', 'Convênio Demonstração', 'Convênio Demonstração Ltda', '98765432000110')
ON CONFLICT DO NOTHING;

INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDSENHACONS, CDIDCONSUMID,
                        IDVERSALDCON, CDTIPOCONS, VRAVICREDCONS, VRLIMCREDCONS, VRMAXCREDCONS,
                        CDCONSVINCULO, IDSITCONSUMI, CDEXCONSUMID, NRINSCRCONS, VRSALDOCONS,
                        VRSALDPECONS, DTATUSALDCONS, CDFILIATUSALD, CDOPERATUSALD)
VALUES ('0000000002', '0000000001', 'Maria da Silva', NULL, '0000000001', 'S', '01', 100, 500, 1000,
        NULL, '1', NULL, '12345678909', 0, 0, NULL, NULL, NULL)
ON CONFLICT DO NOTHING;

INSERT INTO TIPOCONSCLI (CDCLIENTE, CDTIPOCONS, NMTIPOCONS)
VALUES ('0000000002', '01', 'Funcionário')
ON CONFLICT DO NOTHING;

INSERT INTO CLIENFILIAL (CDCLIENTE, CDFILIAL)
VALUES ('0000000001', '0001'), ('0000000002', '0001')
ON CONFLICT DO NOTHING;

INSERT INTO FAMSALDOFILI (CDFILIAL, CDFAMILISALD)
VALUES ('0001', '001'), ('0001', '010')
ON CONFLICT DO NOTHING;

-- Loyalty: a points campaign and an online-loyalty campaign of the branch, in force for years.
INSERT INTO CAMPANHA (CDCAMPANHA, NMCAMPANHA, IDCAMPANHA, DTINIVIGCAMP, DTFIMVIGCAMP)
VALUES ('0001', 'Pontos Zel', 'P', '2020-01-01 00:00:00', '2099-12-31 23:59:59'),
       ('0002', 'Fidelidade online', 'S', '2020-01-01 00:00:00', '2099-12-31 23:59:59')
ON CONFLICT DO NOTHING;

INSERT INTO FILICAMPANHA (CDFILIAL, CDCAMPANHA)
VALUES ('0001', '0001'), ('0001', '0002')
ON CONFLICT DO NOTHING;

-- Restaurant floor and open orders ---------------------------------------------------------------

INSERT INTO SALA (CDFILIAL, CDSALA, NMSALA)
VALUES ('0001', '01', 'Salão')
ON CONFLICT DO NOTHING;

-- Table 001 is occupied by an open visit; 002 is free; 003 and 004 are free and joined.
INSERT INTO MESA (CDFILIAL, CDLOJA, NRMESA, NMMESA, CDSALA, IDSTMESAAUX)
VALUES ('0001', '001', '001', 'Mesa 1', '01', 'O'),
       ('0001', '001', '002', 'Mesa 2', '01', 'D'),
       ('0001', '001', '003', 'Mesa 3', '01', 'D'),
       ('0001', '001', '004', 'Mesa 4', '01', 'D')
ON CONFLICT DO NOTHING;

INSERT INTO JUNCAOMESA (CDFILIAL, CDLOJA, NRJUNMESA, DTHRJUNCAO)
VALUES ('0001', '001', '0001', '2026-01-01 12:00:00')
ON CONFLICT DO NOTHING;

INSERT INTO MESAJUNCAO (CDFILIAL, CDLOJA, NRJUNMESA, NRMESA)
VALUES ('0001', '001', '0001', '003'),
       ('0001', '001', '0001', '004')
ON CONFLICT DO NOTHING;

-- Four open visits: 0000000001 table 001 ("RES"), 0000000002 a tab ("CMD"), 0000000003 a
-- delivery ("DLV") and 0000000004 a counter order known by its QR code QR00000001 ("POS").
INSERT INTO VENDAREST (CDFILIAL, NRVENDAREST, CDLOJA, NRVENDARESTAUX, NRMESA, DTHRABERMESA,
                       DTHRFECHMESA, DTHRMESAFECH, NRPESMESAVEN, CDOPERADOR)
VALUES ('0001', '0000000001', '001', NULL, '001', '2026-01-01 12:00:00', NULL, NULL, 2, '0001'),
       ('0001', '0000000002', '001', NULL, NULL, '2026-01-01 12:10:00', NULL, NULL, 1, '0001'),
       ('0001', '0000000003', '001', NULL, NULL, '2026-01-01 12:20:00', NULL, NULL, 1, '0001'),
       ('0001', '0000000004', '001', 'QR00000001', NULL, '2026-01-01 12:30:00', NULL, NULL, 1, '0001')
ON CONFLICT DO NOTHING;

-- Tab labels: reservation tabs begin with "RES", delivery tabs with "DLV_".
INSERT INTO COMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, CDLOJA, DSCOMANDA, DSCOMANDAPRI,
                        VRACRCOMANDA, IDSTCOMANDA, NMPRODSEC, DTHRABERCOMANDA)
VALUES ('0001', '0000000001', '0000000001', '001', 'RES_001', NULL, 0, 'A', 'Taxa de serviço', '2026-01-01 12:00:00'),
       ('0001', '0000000002', '0000000100', '001', 'COMANDA 100', NULL, 0, 'A', NULL, '2026-01-01 12:10:00'),
       ('0001', '0000000003', '0000000200', '001', 'DLV_0001', NULL, 0, 'A', NULL, '2026-01-01 12:20:00'),
       ('0001', '0000000004', '0000000300', '001', 'BALCAO', NULL, 0, 'A', NULL, '2026-01-01 12:30:00')
ON CONFLICT DO NOTHING;

INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN,
                          VRPRECCOMVEN, VRDESCCOMVEN, VRACRCOMVEN, DTHRINCOMVEN, NRLUGARMESA,
                          DSCOMANDAORI, NRCOMANDAORI, NRPRODCOMORI, TXPRODCOMVEN)
VALUES ('0001', '0000000001', '0000000001', '001', '0001', 1, 32.9, 0, 0, '2026-01-01 12:05:00', '01', NULL, NULL, NULL, NULL),
       ('0001', '0000000001', '0000000001', '002', '0002', 2, 7.5, 0, 0, '2026-01-01 12:05:00', '02', NULL, NULL, NULL, NULL),
       ('0001', '0000000001', '0000000001', '003', '0003', 1, 24, 0, 0, '2026-01-01 12:06:00', '02', NULL, NULL, NULL, NULL),
       ('0001', '0000000002', '0000000100', '001', '0005', 3, 12, 0, 0, '2026-01-01 12:15:00', NULL, NULL, NULL, NULL, NULL),
       ('0001', '0000000002', '0000000100', '002', '0003', 1, 24, 0, 0, '2026-01-01 12:16:00', NULL, NULL, NULL, NULL, NULL),
       ('0001', '0000000003', '0000000200', '001', '0001', 2, 32.9, 0, 0, '2026-01-01 12:21:00', NULL, NULL, NULL, NULL, NULL),
       ('0001', '0000000003', '0000000200', '002', '0002', 2, 7.5, 0, 0, '2026-01-01 12:21:00', NULL, NULL, NULL, NULL, NULL),
       ('0001', '0000000004', '0000000300', '001', '0001', 1, 32.9, 0, 0, '2026-01-01 12:31:00', NULL, NULL, NULL, NULL, NULL),
       ('0001', '0000000004', '0000000300', '002', '0004', 1, 5, 0, 0, '2026-01-01 12:31:00', NULL, NULL, NULL, NULL, NULL)
ON CONFLICT DO NOTHING;
