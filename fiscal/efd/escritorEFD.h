#pragma once
// The writer of one company's digital fiscal book file: the two line buffers
// (block 0, written first, and the rest), the counter of every record type,
// the opening and closing records of the blocks, the 9900 table and block 9,
// the lists of what the documents named (block 0 describes them), the state
// totals of substituted tax and the error listing. Everything lives in memory
// for one run: two runs at once share nothing.
#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

#include "fiscal/efd/registrosEFD.h"
#include "platform/num/Decimal.h"

class QFile;

namespace efd {

// The blocks and records a company's configuration asks for.
struct ConfiguracaoEFD {
  struct Registro {
    bool entrada = false;
    bool saida = false;
  };
  QSet<QString> blocos;
  QHash<QString, Registro> registros;

  // Every record of the list configured for both directions.
  void Configura(const QStringList& regs, bool entrada = true, bool saida = true);
};

class EscritorEFD {
 public:
  explicit EscritorEFD(ConfiguracaoEFD configuracao, int indiceVersao = 5);
  ~EscritorEFD();

  int IndiceVersao() const { return indiceVersao_; }
  const ConfiguracaoEFD& Configuracao() const { return cfg_; }

  // The record is configured ("" any direction, "E" entries, "S" exits).
  bool RegistroGerado(const QString& reg, const QString& direcao = QString()) const;
  bool BlocoGerado(const QString& bloco) const { return cfg_.blocos.contains(bloco); }

  // ---- lines ---------------------------------------------------------------
  // The main buffer goes to a temporary file in `pasta` instead of memory,
  // flushed every 10,001 lines. Throws os::Exception when it cannot be made.
  void UsaArquivoTemporario(const QString& pasta);
  // A row's line, to the block-0 buffer when its REG begins with "0".
  void GravaLinha(const TabelaRegistro& tabela, int linha);
  void GravaLinhaArquivo(const QString& linha);
  void GravaLinhaBloco0(const QString& linha);
  // Every row of the table; the number of rows.
  int GravaRegistros(const TabelaRegistro& tabela);
  // Where progress goes: the record name and an identifier.
  void DefineProgresso(std::function<void(const QString&, const QString&)> progresso) {
    progresso_ = std::move(progresso);
  }
  void MostraRegistro(const QString& reg, const QString& identificador = QString()) const;

  // ---- record tables and the writers of a record with its children ---------
  // The record steps define their tables (fields in layout order) and fill
  // the rows of the current document; the writers below write each parent
  // row with its children under it, add every child line to the child's
  // counter and answer the number of parent rows (the caller counts them).
  void DefineTabela(TabelaRegistro tabela);
  TabelaRegistro& Tabela(const QString& reg);
  // A table's own filter (rows it leaves out are not written), for the
  // tables whose steps filter them while the writer runs.
  void DefineFiltro(const QString& reg, std::function<bool(const TabelaRegistro&, int)> filtro);
  int EscreveC100();
  int EscreveC110();
  int EscreveC140();
  int EscreveC170();
  int EscreveC195(const QString& nome);
  int EscreveC300();
  int EscreveC320();
  int EscreveC350();
  int EscreveC400();
  int EscreveC420();
  int EscreveC460();
  int EscreveC500();
  int EscreveC600();
  int EscreveD100();
  int EscreveD160();
  int EscreveD500();
  int EscreveD600();
  int EscreveE100();
  int EscreveE110();
  int EscreveE111();
  int EscreveE200();
  int EscreveE210();
  int EscreveE220();
  int EscreveE500();
  int EscreveE520();
  int EscreveReg0300();

  // ---- counters ------------------------------------------------------------
  void Conta(const QString& reg, int n) { contadores_[reg] += n; }
  int Contador(const QString& reg) const { return contadores_.value(reg); }
  // Sets the block's counters to 0 before its opening record.
  void IniciaBloco(const QString& bloco);
  // The opening record ("|C001|0|" with data, "|C001|1|" without) when it is
  // configured: counter 1 and its 9900 row.
  void GravaAbertura(const QString& reg, bool temDados);
  // The block's closing record X990 with the block total, and its 9900 row.
  void FechaBloco(const QString& bloco);
  int TotalBloco(const QString& bloco) const { return totais_.value(bloco); }
  void IncluiTotal9900(const QString& reg, int quantidade);
  void GravaRegistroEncerramento(const QString& reg, int quantidade);
  // Block 9, when configured: 9001, the 9900 lines sorted by the record
  // counted, 9990 and 9999.
  void GeraBloco9();

  // ---- lists of block 0 ------------------------------------------------------
  void IncluiParticipante(qint64 codparc);
  void IncluiProduto(qint64 codprod, const QString& codigoItem);
  void IncluiUnidade(const QString& codvol);
  void IncluiNatureza(qint64 codtipoper);
  bool IncluiInformacao(qint64 codigo);
  bool IncluiObservacao(qint64 codigo);
  void IncluiConta(qint64 codctactb);
  void IncluiCentroCusto(qint64 codcencus);
  void IncluiBem(const QString& codbem, qint64 codprod);
  struct Produto {
    qint64 codprod = 0;
    QString codigoItem;
  };
  struct Bem {
    QString codbem;
    qint64 codprod = 0;
  };
  const QVector<qint64>& Participantes() const { return parceiros_; }
  const QVector<Produto>& Produtos() const { return produtos_; }
  const QStringList& Unidades() const { return unidades_; }
  const QVector<qint64>& Naturezas() const { return naturezas_; }
  const QVector<qint64>& Informacoes() const { return informacoes_; }
  const QVector<qint64>& Observacoes() const { return observacoes_; }
  const QVector<qint64>& Contas() const { return contas_; }
  const QVector<qint64>& CentrosCusto() const { return centros_; }
  const QVector<Bem>& Bens() const { return bens_; }

  // Substituted tax per state, date and operation code ("EX" and 0 left out).
  void AcumulaICMSSTUF(const QString& uf, int codcfo, const QDate& data, num::Decimal valor);
  struct ICMSSTUF {
    QString uf;
    QDate data;
    int codcfo = 0;
    num::Decimal valor;
  };
  const QVector<ICMSSTUF>& ICMSSTPorUF() const { return st_; }

  // ---- errors ------------------------------------------------------------------
  void GravaErro(qint64 nunota, int sequencia, const QString& origem, const QString& reg, const QString& mensagem);
  bool TemErros() const { return !erros_.isEmpty(); }
  // The tax of the analytic records written (C190, C390, C490, C590, D190,
  // D590), by direction of their CFOP: what the assessment of block E is
  // checked against.
  struct TotaisDocumentos {
    num::Decimal icmsSaidas, icmsEntradas, stSaidas, ipiSaidas, ipiEntradas;
  };
  const TotaisDocumentos& Documentos() const { return documentos_; }
  // The listing: heading, 45 "=", a blank line and one line per error.
  QStringList ListagemErros() const;

  // ---- the file ----------------------------------------------------------------
  // Every line, block 0 first (the main buffer read back from the temporary
  // file when one is used).
  QStringList Linhas() const;
  // Writes the file (Windows-1252, CR LF) under a temporary name in its
  // folder and renames it when complete; on a failure the partial file is
  // deleted and os::Exception thrown. The error listing goes to
  // `caminho` + ".erro" when there are errors (an old one is removed when
  // there are none).
  void GravaArquivo(const QString& caminho) const;

 private:
  TotaisDocumentos documentos_;
  void SomaDocumento(const TabelaRegistro& tabela, int linha);
  ConfiguracaoEFD cfg_;
  int indiceVersao_;
  std::function<void(const QString&, const QString&)> progresso_;
  QStringList bloco0_;
  QStringList principal_;
  std::unique_ptr<QFile> temporario_;
  int desdeDescarga_ = 0;
  QHash<QString, int> contadores_;
  QHash<QString, int> totais_;
  struct Linha9900 {
    QString reg;
    int quantidade = 0;
  };
  QVector<Linha9900> r9900_;
  QHash<QString, TabelaRegistro> tabelas_;
  QHash<QString, std::function<bool(const TabelaRegistro&, int)>> filtros_;
  bool Visivel(const QString& reg, int linha) const;
  // Every visible row of a child table, counted as `contaComo` (its own
  // record when empty).
  void Todas(const QString& reg, const QString& contaComo = QString());
  // The rows of a child table whose `campos` equal those of the parent's row.
  void Correspondentes(const QString& reg, const TabelaRegistro& pai, int linha, const QStringList& campos);
  // Each parent row with what `filhos` writes under it.
  int Pai(const QString& reg, const std::function<void(int)>& filhos);
  void Esvazia(const QStringList& regs);
  void OrdenaPor(const QString& reg, const QStringList& campos);
  QVector<qint64> parceiros_, naturezas_, informacoes_, observacoes_, contas_, centros_;
  QVector<Produto> produtos_;
  QStringList unidades_;
  QVector<Bem> bens_;
  QVector<ICMSSTUF> st_;
  QStringList erros_;
};

// Record 1010 (which block-1 records the file has), required of every file
// from layout "006 - Versão 105" on: "S" for exports (1100), credit control
// (1200) and card totals (1600) when the file has them, "N" for the rest.
bool Exige1010(const EscritorEFD& w);
void GravaRegistro1010(EscritorEFD& w, bool exportacao, bool controleCredito, bool cartoes);

// The blocks in the order of the file.
QStringList BlocosEFD();
// The block of a record: the first character of its name.
QString BlocoDe(const QString& reg);

}  // namespace efd
