#pragma once
// The Z-reduction module of the point of sale: the capture of a printer's
// day from its type-60 records and its electronic file into TGFECF, TGFIEC,
// TGFDEE and TGFMAQ, the tax indices of every printer (TGFTIE) and the name
// of the electronic file of a date.
//
// A capture is one transaction (a savepoint inside a caller's): it holds the
// printer's row while it looks for and writes the day, so that two stations
// capturing the same reduction write it once, and a failure at any record
// leaves nothing behind.
#include <QDate>
#include <QHash>
#include <QStringList>

#include "base/servicos/IDmReducaoZ.h"

class TDmTSI;
namespace db {
class Connection;
}

namespace paf {

// The digests of the Z-reduction tables as computed now (32 lower-case
// hexadecimal digits; empty when the row is missing).
QString MD5ReducaoZ(db::Connection& c, qint64 nuEcf);
QString MD5Totalizador(db::Connection& c, qint64 nuEcf, int sequencia);
QString MD5Documento(db::Connection& c, qint64 nuDocEcf);
// MD5Documento of many documents, read in one statement per group of 900.
QHash<qint64, QString> MD5Documentos(db::Connection& c, const QList<qint64>& documentos);

// The day, month or two-digit year as one character of 1-9A-Z (1 "1", 10
// "A", 31 "V"); refused outside 1 to 35 with our message.
QChar LetraArquivoPAF(int numero);

// The date of a "yyyymmdd" text; invalid for blanks or zeros.
QDate DataAAAAMMDD(const QString& texto);

// Registers the module for the program (RegistroDmReducaoZ).
void RegistraDmReducaoZ();

}  // namespace paf

class TdmReducaoZPDV : public TdmReducaoZ {
 public:
  explicit TdmReducaoZPDV(TDmTSI& dm, QObject* dono = nullptr);

  void LocalizaECF(const QString& serie) override;
  TResultadoCapturaZ CapturaReducaoZ(const QStringList& registros60, const QString& arquivoEletronico,
                                     bool relatorio) override;
  void LeArquivoEletronico(const QStringList& linhas) override;
  int achaTributacao(int codMaquina, int indiceInicial, int indiceFinal, const QString& tipo, num::Decimal aliquota,
                     num::Decimal aliquotaReduzida, bool cria) override;
  using TdmReducaoZ::achaTributacao;
  int MaiorIndice(const QString& tabela, const QString& colunaFiltro, const QString& colunaValor, int inferior,
                  int superior, qint64 valorFiltro) override;
  void AtualizaECF(int nroCaixa, int numUsuario, const QDateTime& instalacao, const QString& tipo,
                   const QString& modelo, const QString& marca, const QString& versao) override;
  QString NomeArquivoEletronico(const QString& pasta, const QString& prefixo, const QString& data,
                                const QString& serie) override;

  // Called after each record of the electronic file is written (tests make
  // a record fail to see that nothing stays).
  std::function<void(const QString& registro)> DepoisDoRegistro;
  // Called before a new tax index is appended (tests hold two stations
  // there).
  std::function<void()> AntesDeIncluirIndice;

 private:
  qint64 NovoCodigo(const QString& tabela, const QString& campo);
  qint64 NuEcf(int contZ, int contReinicio);
  void GravaMD5ReducaoZ(qint64 nuEcf);

  TDmTSI& dm_;
};
