#pragma once
// A simulated fiscal printer: counters (COO, CCF, GNF, CDC, GRG, CRZ, CRO),
// tax table, payment methods, non-fiscal totalisers, management reports,
// grand total, fiscal flags and status bytes. It is driven through a brand's
// simulated vendor library (BematechSimulada.h), keeps a record of every
// call with its argument texts, answers return codes from a script, writes
// the reply, status, MFD and reading files from small texts it is given, and
// appends what it "printed" to a text file so that a person can read the
// coupon. The program turns it on with the settings-store value "Simulador"
// of section "ECF".
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "platform/num/Decimal.h"

namespace dispositivos {

class TEcfSimulado {
 public:
  // The printer of the run (the program's simulator and the tests share it).
  static TEcfSimulado& Padrao();
  // Back to a printer just out of the box.
  void Limpa();

  // ---- state ----
  int COO = 0, CCF = 0, GNF = 0, CDC = 0, GRG = 0, CRZ = 0, CRO = 1;
  QStringList Aliquotas;  // printer order: "T1800", "S0500"
  struct Forma {
    QString nome;
    bool tef = false;
    num::Decimal valor;  // received today
  };
  QList<Forma> Formas;
  QStringList TotalizadoresNaoFiscais;
  QStringList RelatoriosGerenciais;
  num::Decimal GrandeTotal, SubTotal, TotalSangria, TotalSuprimento, Troco;
  bool InformaTroco = true;  // the payment-method answer holds the "Troco" entry
  bool CupomAberto = false, FechamentoIniciado = false, ReducaoZHoje = false, PodeCancelar = false;
  bool Ligada = true;    // off: every call answers 0 (communication error)
  bool Trunca = false;   // VerificaTruncamento answers "1"
  bool GavetaAberta = false;
  int ACK = 6, ST1 = 0, ST2 = 0, ST3 = 0;
  QString Marca = QStringLiteral("BEMATECH"), Modelo = QStringLiteral("MP-20 FI"), Tipo = QStringLiteral("ECF-IF");
  QString NumeroSerie = QStringLiteral("BE091010100011212345");
  QDateTime DataHora;      // invalid: the computer's clock
  QDate DataMovimento;     // invalid: no movement ("000000")
  QDate DataUltimaReducao;
  num::Decimal GrandeTotalUltimaReducao;
  QString DataHoraSoftwareBasico = QStringLiteral("01/01/2010 10:00:00");

  // ---- the fiscal day, kept from what the printer registered ----
  // One day model serves every brand's simulated library: the facades turn
  // their own calls into these steps and answer in their own formats.
  // Totalisers by the printer's codes: "T1800" and "S0500" (the rates of the
  // table), "F", "I", "N" (substitution, exempt, not taxed; "FS", "IS", "NS"
  // for services). Each holds the net of the day's coupons: the items less
  // their discounts, less the share of the coupon's closing discount (plus
  // its surcharge) prorated by the coupon's rates, less what was cancelled.
  // A cancellation (an item, an open coupon or the last coupon) takes back
  // what was registered net and adds it to Cancelamentos, so that the
  // totalisers always equal VendaBruta - Cancelamentos - Descontos +
  // Acrescimos.
  // The coupons of the day as the printer recorded them (the electronic
  // file's E14, E15 and E21): their items, adjustments and payments.
  struct ItemCupom {
    QString codigo, descricao, unidade, totalizador;
    num::Decimal quantidade, preco, acrescimo, desconto, liquido;
    bool cancelado = false;
    bool truncado = false;  // the line was cut (else rounded) to cents
  };
  struct CupomDia {
    int COO = 0, CCF = 0;
    QDateTime Inicio;
    QString Consumidor;
    num::Decimal Desconto, Acrescimo, Liquido;
    bool Cancelado = false;
    QList<ItemCupom> Itens;
    QList<QPair<QString, num::Decimal>> Pagamentos;
  };
  // The day's other documents: "LX" an X reading, "RZ" the Z, "RG" a
  // management report, "CC" a credit or debit voucher (E16); "CN" a
  // non-fiscal voucher of `Valor` (E19).
  struct DocumentoDia {
    int COO = 0, GNF = 0, GRG = 0, CDC = 0, CRZ = 0;
    QString Tipo;
    QDateTime Fim;
    num::Decimal Valor;
  };
  struct Dia {
    QList<CupomDia> Cupons;
    QList<DocumentoDia> Documentos;
    QMap<QString, num::Decimal> Totalizadores;
    num::Decimal VendaBruta, Descontos, Acrescimos, Cancelamentos;
    int COOInicial = 0, COOFinal = 0;
    QDate Movimento;
    // Of a day reduced: its counters, the Z's own COO, when it was issued and
    // the grand total after it.
    int CRZ = 0, CRO = 0, COOReducao = 0;
    QDateTime Emissao;
    num::Decimal GrandeTotal;
  };
  Dia DiaAtual, UltimoDia;
  // Every day this printer reduced, oldest first (its CRZ is its place + 1
  // when the printer started from zero).
  QList<Dia> DiasReduzidos;
  // The model's letter in the names of the printer's electronic files.
  QString LetraModeloPAF = QStringLiteral("6");
  // The coupon being sold, by totaliser, and the last coupon closed (what a
  // cancellation of the last coupon takes back).
  QMap<QString, num::Decimal> CupomTotalizadores, UltimoCupomTotalizadores;
  num::Decimal CupomBruto;
  CupomDia Cupom;
  // The day of the last Z reduction (or the one given) as the printer
  // reports it: type-60 records (60M and one 60A per totaliser with a
  // value, CANC, DESC) and the electronic file's records (E01, E02, E12,
  // one E13 per totaliser, Can-T, DT, AT; then E14 and its E15 items for
  // each coupon, E16 for the X readings and the Z, E21 for each payment of
  // a coupon).
  QStringList RegistrosTipo60Dia() const { return RegistrosTipo60Dia(UltimoDia); }
  QStringList RegistrosTipo60Dia(const Dia& d) const;
  QStringList ArquivoEletronicoDia() const { return ArquivoEletronicoDia(UltimoDia); }
  QStringList ArquivoEletronicoDia(const Dia& d) const;
  // The name of that electronic file: the brand's two letters + model
  // letter + the serial's last five characters + "." + day, month and year
  // as one letter each.
  QString NomeArquivoEletronicoDia(const QString& prefixo = QStringLiteral("BE")) const;
  QString NomeArquivoEletronicoDia(const QString& prefixo, const QDate& movimento) const;
  // Writes the electronic file of the day reduced on `movimento` (the last
  // day reduced when it is invalid) as `nome` in PastaArquivos; false, and
  // nothing written, when there is no such day or when the day's records
  // were given as a text (`Registros60`).
  bool EscreveArquivoEletronicoDia(const QString& nome, const QDate& movimento = {}) const;
  // The reduced day of a movement date, of a reduction counter; null when
  // this printer reduced none.
  const Dia* DiaDoMovimento(const QDate& movimento) const;
  const Dia* DiaDaReducao(int crz) const;
  // The steps of the fiscal day, called by the brand facades.
  // A coupon opened: COO and CCF, the printed header.
  void AbreCupomDia(const QString& consumidor);
  // An item: its line cut or rounded to cents as the printer is set
  // (`Trunca`), plus its surcharge, less its discount; answers that total.
  num::Decimal VendeItemDia(const QString& tributo, num::Decimal preco, num::Decimal quantidade,
                            num::Decimal acrescimo, num::Decimal desconto, const QString& codigo = {},
                            const QString& descricao = {}, const QString& unidade = {});
  // A payment of the open coupon.
  void PagaCupomDia(const QString& forma, num::Decimal valor);
  // A surcharge (positive) or discount (negative) on the last item sold.
  void AjustaItemDia(num::Decimal ajuste);
  // Item `numero` (1 the first; 0 or less: the last one still sold) taken
  // back; false when there is none.
  bool CancelaItemDia(int numero);
  void AjustaCupomDia(num::Decimal ajuste);  // closing discount (negative) or surcharge
  void FechaCupomDia();
  void CancelaCupomDia();
  // The X reading: its COO.
  void LeituraXDia();
  // A document other than a coupon (see DocumentoDia), with the counters as
  // the facade left them.
  void DocumentoDoDia(const QString& tipo, num::Decimal valor = {});
  // A non-fiscal voucher of the totaliser `nome` ("Sangria" and
  // "Suprimento" count in the day's bleeds and supplies): its COO and GNF.
  void NaoFiscalDia(const QString& nome, num::Decimal valor);
  // The Z reduction: COO and CRZ, the day kept and a new one begun.
  void ReducaoZDia();

  // ---- script and record ----
  // The next `vezes` calls of the generic function answer `codigo` (and do
  // nothing when it is not 1).
  void Programa(const QString& funcao, int codigo, int vezes = 1);
  struct Chamada {
    QString funcao;      // the name called ("Bematech_FI_VendeItemDepartamento")
    QStringList textos;  // the argument texts; buffers as "[n]", integers in decimal, null as "nil"
  };
  QList<Chamada> Chamadas;
  QStringList NomesChamados() const;

  // ---- files ----
  QString PastaArquivos;     // where RETORNO.TXT, STATUS.TXT and DOWNLOAD.MFD are written
  QString ArquivoImpressao;  // what was printed (empty: kept only in Impressao)
  QStringList Impressao;
  QString LeituraMemoriaFiscal;  // the text a serial fiscal-memory reading writes
  QString RespostaRede;          // the text LeArquivoRetorno copies in network mode
  QString Registros60;           // RETORNO.TXT of RegistrosTipo60 and DadosSintegra
  // Answers by information index that replace the computed ones (the
  // libraries that read every printer value by its number).
  QHash<QString, QString> Indices;

  // ---- used by the brand facades ----
  // The return code of a call: the scripted one, 0 when off, else 1.
  int Retorno(const QString& funcao);
  void Registra(const QString& funcao, const QStringList& textos);
  void Imprime(const QStringList& linhas);
  void EscreveArquivo(const QString& nome, const QString& texto) const;
  QDateTime Agora() const;
  int Flags() const;
  void FechaDocumento();

 private:
  QHash<QString, QList<int>> roteiro_;
};

}  // namespace dispositivos
