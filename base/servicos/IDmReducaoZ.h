#pragma once
// The Z-reduction module: captures a printer's day (its type-60 records and
// its electronic file) into TGFECF, TGFIEC, TGFDEE and TGFMAQ, keeps the tax
// indices of every printer (TGFTIE) that the movement file and the fiscal
// files use to name their partial totalisers, and finds the electronic file
// of a date.
//
// The point of sale registers the module that does the work
// (RegistroDmReducaoZ); until it does, the default answers as an absent
// module: no printer is found, no index exists or is created, and a capture
// reports that nothing was captured.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/servicos/RegistroServico.h"
#include "platform/Exception.h"
#include "platform/num/Decimal.h"

// What a capture did; the caller checks it, also with the report off.
struct TResultadoCapturaZ {
  enum Situacao {
    Capturada,     // the Z reduction was written (or completed)
    Ignorada,      // unreadable master record or CRZ 0: nothing to do
    SemArquivo,    // the electronic file is missing: nothing written
    Falhou,        // a step failed: everything the capture began was undone
    SemModulo,     // no Z-reduction module in this program
  };
  Situacao situacao = SemModulo;
  QString mensagem;  // the text shown or raised for the operator
  bool Ok() const { return situacao == Capturada; }
};

class TdmReducaoZ : public QObject {
 public:
  explicit TdmReducaoZ(QObject* dono = nullptr) : QObject(dono) { setObjectName(QStringLiteral("dmReducaoZ")); }

  // The printer found by the last LocalizaECF (0 until one is found).
  int codMaq = 0;
  int codEmp = 0;

  // Finds TGFMAQ by NROSERIE (any company) and keeps its CODMAQ and CODEMP.
  // Raises "O número de série ( %s ) não se encontra no cadastro de ECF.".
  virtual void LocalizaECF(const QString& serie) {
    throw Exception(QStringLiteral("O número de série ( %1 ) não se encontra no cadastro de ECF.").arg(serie));
  }
  // Captures one Z reduction from the day's type-60 records (the 60M first)
  // and the printer's electronic file, in one transaction (a savepoint inside
  // a caller's). With `relatorio` the outcome is shown and a failure raised;
  // without it the result alone tells. An unregistered serial always raises.
  virtual TResultadoCapturaZ CapturaReducaoZ(const QStringList& registros60, const QString& arquivoEletronico,
                                             bool relatorio) {
    Q_UNUSED(registros60);
    Q_UNUSED(arquivoEletronico);
    Q_UNUSED(relatorio);
    return {TResultadoCapturaZ::SemModulo, QStringLiteral("O módulo de Redução Z não está disponível.")};
  }
  // Reads an electronic file already loaded (records E01 to E21) for the
  // printer last found.
  virtual void LeArquivoEletronico(const QStringList& linhas) { Q_UNUSED(linhas); }
  // The printer's tax index for the kind ("T" ICMS, "S" ISS) and rates,
  // between `indiceInicial` and `indiceFinal` (0: no upper bound) when one is
  // created; -1 when none exists and `cria` is off. A new index is appended
  // atomically (the table's key refuses a duplicate; the lookup is retried).
  // More than 99 indices raise "São permitidos no máximo 99 índices de
  // tributação. TGFTIE".
  virtual int achaTributacao(int codMaquina, int indiceInicial, int indiceFinal, const QString& tipo,
                             num::Decimal aliquota, num::Decimal aliquotaReduzida, bool cria) {
    Q_UNUSED(codMaquina);
    Q_UNUSED(indiceInicial);
    Q_UNUSED(indiceFinal);
    Q_UNUSED(tipo);
    Q_UNUSED(aliquota);
    Q_UNUSED(aliquotaReduzida);
    Q_UNUSED(cria);
    return -1;
  }
  // The same with indices from 0 and no upper bound (the movement file and
  // the fiscal files).
  int achaTributacao(int codMaquina, const QString& tipo, num::Decimal aliquota, num::Decimal aliquotaReduzida,
                     bool cria) {
    return achaTributacao(codMaquina, 0, 0, tipo, aliquota, aliquotaReduzida, cria);
  }
  // The largest value of `colunaValor` in `tabela` between `inferior` and
  // `superior` (no upper bound when 0), filtered by `colunaFiltro` =
  // `valorFiltro` when a filter column is given; `inferior` - 1 when the
  // largest is below `inferior`. Table and columns come from a fixed list.
  virtual int MaiorIndice(const QString& tabela, const QString& colunaFiltro, const QString& colunaValor,
                          int inferior, int superior, qint64 valorFiltro) {
    Q_UNUSED(tabela);
    Q_UNUSED(colunaFiltro);
    Q_UNUSED(colunaValor);
    Q_UNUSED(superior);
    Q_UNUSED(valorFiltro);
    return inferior - 1;
  }
  // Writes the printer's identification read from the electronic file.
  virtual void AtualizaECF(int nroCaixa, int numUsuario, const QDateTime& instalacao, const QString& tipo,
                           const QString& modelo, const QString& marca, const QString& versao) {
    Q_UNUSED(nroCaixa);
    Q_UNUSED(numUsuario);
    Q_UNUSED(instalacao);
    Q_UNUSED(tipo);
    Q_UNUSED(modelo);
    Q_UNUSED(marca);
    Q_UNUSED(versao);
  }
  // The electronic file of a date ("dd/mm/yyyy") in the folder: an existing
  // file matching prefix + "?" + the serial's last 5 characters + "." + day,
  // month and year coded in 1-9A-Z, else one matching "R60_" + that, else the
  // pattern itself.
  virtual QString NomeArquivoEletronico(const QString& pasta, const QString& prefixo, const QString& data,
                                        const QString& serie) {
    Q_UNUSED(pasta);
    Q_UNUSED(prefixo);
    Q_UNUSED(data);
    Q_UNUSED(serie);
    return {};
  }
};
using RegistroDmReducaoZ = TRegistroServico<TdmReducaoZ>;
