// The import road where it follows its rules to the letter: workbook dates
// of the 1904 date system, translation values and pre-configurations in all
// three dialogs, and the value, log and failure line of every mapping row of
// a workbook import.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QMap>

#include "tests/support/Fixtures.h"
#include "app/frmImpArqDelim.h"
#include "app/frmImpArqPosic.h"
#include "app/frmImpPlanilha.h"
#include "app/frmInforma.h"
#include "platform/xls/XLSFile.h"
#include "platform/xls/XLSModel.h"
#include "platform/xlsread/XLSRead.h"
#include "base/xlsescrita.h"
#include "platform/os/DateTime.h"
#include "platform/os/IniFile.h"
#include "tests/app/ImportacaoTest.h"
#include "tests/support/ErrosDoTeste.h"

namespace conformidade_importacao_test {

const QString kData1904 = (dvtest::PastaFixtures() + QStringLiteral("/planilha/data1904.xls"));

// Sheet "Datas" of data1904.xls: each row's date, as the 1900 serial (and
// TDateTime) of the same day, and the plain number beside it.
struct Data1904 {
  int linha;
  int ano, mes, dia;
  double numero;
};
const Data1904 kDatas1904[] = {{1, 2009, 7, 6, 40000}, {2, 2024, 2, 29, 2}, {3, 1904, 1, 2, 3}};

// ---- readers ---------------------------------------------------------------------------------

// A workbook saved in the 1904 date system gives every date in the 1900
// system, 1,462 days after its own serial; plain numbers stay as they are.
TEST(Datas1904, CellLookUpGivesTheDayInThe1900System) {
  xlsread::TXLSRead xls;
  xls.FileName = kData1904;
  xls.Open();
  for (const Data1904& d : kDatas1904) {
    SCOPED_TRACE(d.linha);
    xlsread::TXLSCellValue celula;
    ASSERT_TRUE(xls.ReadCell(0, 1, d.linha, celula));
    EXPECT_TRUE(celula.IsDate);
    EXPECT_DOUBLE_EQ(celula.Value.toDouble(), os::EncodeDate(d.ano, d.mes, d.dia));
    QVariant numero;
    ASSERT_TRUE(xls.ReadRow(0, 2, numero, d.linha));
    EXPECT_DOUBLE_EQ(numero.toDouble(), d.numero);
  }
}

TEST(Datas1904, RecordPassGivesTheDayInThe1900System) {
  xlsread::TXLSRead xls;
  xls.FileName = kData1904;
  QMap<int, double> datas, numeros;
  xls.OnDateTimeCell = [&](xlsread::TXLSRead&, int col, int row, int, TDateTime v, bool) {
    if (col == 1) datas[row] = v;
  };
  xls.OnNumberCell = [&](xlsread::TXLSRead&, int col, int row, int, double v, bool) {
    if (col == 2) numeros[row] = v;
  };
  xls.Read();
  for (const Data1904& d : kDatas1904) {
    EXPECT_DOUBLE_EQ(datas.value(d.linha), os::EncodeDate(d.ano, d.mes, d.dia)) << d.linha;
    EXPECT_DOUBLE_EQ(numeros.value(d.linha), d.numero) << d.linha;
  }
}

TEST(Datas1904, FileObjectGivesTheDayInThe1900System) {
  xls::TXLSFile arquivo;
  arquivo.Open(kData1904);
  xls::TSheet* aba = arquivo.Workbook().SheetByName(QStringLiteral("Datas"));
  ASSERT_NE(aba, nullptr);
  for (const Data1904& d : kDatas1904) {
    SCOPED_TRACE(d.linha);
    xls::TCell* data = aba->Cells().FindCell(d.linha, 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Value().Kind(), xls::varDate);
    EXPECT_DOUBLE_EQ(data->Value().AsDouble(), os::EncodeDate(d.ano, d.mes, d.dia));
    EXPECT_DOUBLE_EQ(aba->Cells().FindCell(d.linha, 2)->Value().AsDouble(), d.numero);
  }
}

// ---- the dialogs ---------------------------------------------------------------------------------

class ConformidadeImportacaoTest : public ImportacaoTest {
 protected:
  void SetUp() override {
    ImportacaoTest::SetUp();
    CriaTabelaTeste();
  }

  enum class Dialogo { Delimitado, Posicionado, Planilha };

  // A workbook of one sheet "Dados": the headers, then the rows (a number
  // cell for a number, a text cell for a text, nothing for an invalid value).
  QString Pasta(const QStringList& cabecalho, const QList<QVariantList>& linhas) {
    xlsescrita::TPlanilhaSimples p(QStringLiteral("Dados"));
    for (int c = 0; c < cabecalho.size(); ++c) p.Texto(0, c, cabecalho[c]);
    for (int l = 0; l < linhas.size(); ++l)
      for (int c = 0; c < linhas[l].size(); ++c) {
        const QVariant& v = linhas[l][c];
        if (!v.isValid()) continue;
        if (v.typeId() == QMetaType::QString) p.Texto(l + 1, c, v.toString());
        else p.Numero(l + 1, c, v.toDouble(), xlsescrita::Formato::Geral);
      }
    const QString caminho = pasta.filePath(QStringLiteral("dados.xls"));
    p.Salva(caminho);
    return caminho;
  }

  std::unique_ptr<TfrmImpPlanilha> Planilha(const QString& arquivo, const QString& tabela) {
    auto d = std::make_unique<TfrmImpPlanilha>();
    d->ArquivoOrigem = arquivo;
    d->TabelaDestino = tabela;
    d->IndiceAba = 0;
    d->FormShow();
    return d;
  }
  std::unique_ptr<TfrmImpTexto> Texto(Dialogo tipo) {
    std::unique_ptr<TfrmImpTexto> d;
    if (tipo == Dialogo::Delimitado) {
      auto delimitado = std::make_unique<TfrmImpArqDelim>();
      delimitado->Delimitador = QStringLiteral(";");
      d = std::move(delimitado);
    } else {
      d = std::make_unique<TfrmImpArqPosic>();
    }
    d->ArquivoOrigem = Arquivo(QStringLiteral("a.txt"), {QStringLiteral("1;A")});
    d->TabelaDestino = QStringLiteral("TSTIMP");
    d->FormShow();
    // NOME must have a source for the mapping to be saved.
    Mapeia(*d, QStringLiteral("NOME"), tipo == Dialogo::Delimitado ? QStringLiteral("POSICAO") : QStringLiteral("POSICAO_INICIAL"),
           2);
    return d;
  }
  static void MapeiaPlanilha(TfrmImpPlanilha& d, const QString& coluna, const QString& campo, const QVariant& valor) {
    ASSERT_TRUE(d.rxmDados->Locate(QStringLiteral("COLUNA"), {coluna})) << coluna.toStdString();
    d.rxmDados->Edit();
    d.rxmDados->FieldByName(campo).SetValue(valor);
    d.rxmDados->Post();
  }
  QVariant Valor(const QString& sql) { return dm->dba.SelectValue(sql); }
};
DV_DB_TEST_SUITE(ConformidadeImportacaoTest);

// A 1904 workbook imports its dates on their own days.
TEST_P(ConformidadeImportacaoTest, DatesOfA1904WorkbookImportOnTheirDays) {
  const QString arquivo = pasta.filePath(QStringLiteral("data1904.xls"));
  ASSERT_TRUE(QFile::copy(kData1904, arquivo));
  QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
  auto d = Planilha(arquivo, QStringLiteral("TSTIMP"));
  MapeiaPlanilha(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  MapeiaPlanilha(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  MapeiaPlanilha(*d, "DATA", "COLUNA_PLANILHA", "Data");
  MapeiaPlanilha(*d, "VALOR", "COLUNA_PLANILHA", "Valor");
  d->btnOKClick();
  ASSERT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  const char* nomes[] = {"A", "B", "C"};
  for (const Data1904& data : kDatas1904) {
    const QString onde = QStringLiteral(" FROM TSTIMP WHERE NOME = '%1'").arg(QLatin1String(nomes[data.linha - 1]));
    EXPECT_EQ(Valor(QStringLiteral("SELECT DATA") + onde).toDate(), QDate(data.ano, data.mes, data.dia)) << data.linha;
    EXPECT_DOUBLE_EQ(Valor(QStringLiteral("SELECT VALOR") + onde).toDouble(), data.numero) << data.linha;
  }
}

// The pairs of a translation keep 254 characters in the three dialogs: the
// values that come in from DE_PARA and those typed in the dialog go back
// whole into DE_PARA and into the saved mapping.
TEST_P(ConformidadeImportacaoTest, TranslationValuesKeep254CharactersInEveryDialog) {
  const QString origem = QStringLiteral("ORIGEM COM MAIS DE VINTE CARACTERES");
  const QString outra = QStringLiteral("OUTRA ORIGEM BEM MAIOR QUE VINTE");
  const QString destino = QStringLiteral("DESTINO TAMBEM COM MAIS DE VINTE CARACTERES");
  const QString esperado = origem + QStringLiteral(">X;") + outra + QLatin1Char('>') + destino;
  const struct {
    Dialogo tipo;
    const char* secao;
  } casos[] = {{Dialogo::Delimitado, "TSTIMPCvs"}, {Dialogo::Posicionado, "TSTIMPTxt"}, {Dialogo::Planilha, "TSTIMP"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.secao);
    QFile::remove(ArqPreConfig);
    QString primeiraOrigem;
    auto digita = [&](db::MemoryTable& pares) {
      return [&](QDialog&) {
        pares.First();
        primeiraOrigem = pares.FieldByName(QStringLiteral("ORIGEM")).AsString();
        pares.Append();
        pares.FieldByName(QStringLiteral("ORIGEM")).SetAsString(outra);
        pares.FieldByName(QStringLiteral("DESTINO")).SetAsString(destino);
        pares.Post();
        return static_cast<int>(ui::mrCancel);
      };
    };
    QString deParaFinal;
    if (c.tipo == Dialogo::Planilha) {
      auto d = Planilha(Pasta({QStringLiteral("Nome")}, {{QStringLiteral("A")}}), QStringLiteral("TSTIMP"));
      MapeiaPlanilha(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
      MapeiaPlanilha(*d, "NOME", "COLUNA_PLANILHA", "Nome");
      MapeiaPlanilha(*d, "NOME", "DE_PARA", origem + QStringLiteral(">X"));
      app::ExecutorModalTemporario executor(digita(*d->memDePara));
      d->rxmDados->Locate(QStringLiteral("COLUNA"), {QStringLiteral("NOME")});
      d->cboDlgDeParaCustomDlg();
      deParaFinal = d->rxmDados->FieldByName(QStringLiteral("DE_PARA")).AsString();
    } else {
      auto d = Texto(c.tipo);
      Mapeia(*d, QStringLiteral("NOME"), QStringLiteral("DE_PARA"), origem + QStringLiteral(">X"));
      app::ExecutorModalTemporario executor(digita(*d->memDePara));
      d->rxmDados->Locate(QStringLiteral("COLUNA"), {QStringLiteral("NOME")});
      d->cboDlgDeParaCustomDlg();
      deParaFinal = d->rxmDados->FieldByName(QStringLiteral("DE_PARA")).AsString();
    }
    EXPECT_EQ(primeiraOrigem, origem);
    EXPECT_EQ(deParaFinal, esperado);
    EXPECT_TRUE(os::IniFile(ArqPreConfig).ReadString(QLatin1String(c.secao), QStringLiteral("NOME"), QString()).contains(esperado));
  }
}

// "|" separates the pieces of a saved mapping row: a fixed value, formula or
// translation holding one is refused with the column and the character, and
// nothing is saved.
TEST_P(ConformidadeImportacaoTest, BarInAFixedValueFormulaOrTranslationIsNotSaved) {
  const struct {
    Dialogo tipo;
    const char* campo;
    const char* rotulo;
  } casos[] = {{Dialogo::Delimitado, "FIXO", "Valor Fixo"},  {Dialogo::Delimitado, "FORMULA", "Fórmula"},
               {Dialogo::Delimitado, "DE_PARA", "De Para"},  {Dialogo::Posicionado, "DE_PARA", "De Para"},
               {Dialogo::Posicionado, "FORMULA", "Fórmula"}, {Dialogo::Planilha, "FIXO", "Valor Fixo"},
               {Dialogo::Planilha, "DE_PARA", "De Para"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    QFile::remove(ArqPreConfig);
    std::unique_ptr<TfrmImpTexto> texto;
    std::unique_ptr<TfrmImpPlanilha> planilha;
    std::function<void()> grava;
    if (c.tipo == Dialogo::Planilha) {
      planilha = Planilha(Pasta({QStringLiteral("Nome")}, {{QStringLiteral("A")}}), QStringLiteral("TSTIMP"));
      MapeiaPlanilha(*planilha, "CODIGO", "COLUNA_PLANILHA", "PK");
      MapeiaPlanilha(*planilha, "NOME", "COLUNA_PLANILHA", "Nome");
      MapeiaPlanilha(*planilha, "ATIVO", QString::fromLatin1(c.campo), "S|N");
      grava = [&] { planilha->btnGravarClick(); };
    } else {
      texto = Texto(c.tipo);
      Mapeia(*texto, QStringLiteral("ATIVO"), QString::fromLatin1(c.campo), QStringLiteral("S|N"));
      grava = [&] { texto->btnGravarClick(); };
    }
    try {
      grava();
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("A configuração não foi gravada: o campo \"%1\" da coluna ATIVO contém o "
                                            "caractere \"|\", que a pré-configuração não guarda.")
                                 .arg(QString::fromUtf8(c.rotulo)));
    }
    EXPECT_FALSE(QFile::exists(ArqPreConfig));
  }
}

// A workbook import computes, stores and logs every mapping row: a
// nullable column without a source gets its value as the rules give it
// (address codes 0, a decimal 0, a date default through the zero-date
// rule); an integer column with a translation translates -1 for an absent
// cell or one that holds no integer.
TEST_P(ConformidadeImportacaoTest, EveryMappingRowOfAWorkbookRowIsComputedStoredAndLogged) {
  dm->dba.ExecSQL(QStringLiteral(
      "CREATE TABLE TSTCONF (CODIGO INTEGER NOT NULL, NOME VARCHAR(40) NOT NULL, VALOR DECIMAL(15,2), "
      "CODBAI INTEGER, CODEND INTEGER, DATAZERO DATE DEFAULT '1899-12-30', DATAPAD DATE DEFAULT '2024-02-29', "
      "NUMERO INTEGER, PRIMARY KEY (CODIGO))"));
  dm->dba.Catalog().Invalidate();
  auto d = Planilha(Pasta({QStringLiteral("Nome"), QStringLiteral("Numero")},
                          {{QStringLiteral("A"), 5}, {QStringLiteral("B")}, {QStringLiteral("C"), QStringLiteral("abc")}}),
                    QStringLiteral("TSTCONF"));
  MapeiaPlanilha(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  MapeiaPlanilha(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  MapeiaPlanilha(*d, "NUMERO", "COLUNA_PLANILHA", "Numero");
  MapeiaPlanilha(*d, "NUMERO", "DE_PARA", "5>50;-1>99");
  d->chkLogGeral->setChecked(true);
  d->btnOKClick();
  ASSERT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
  const struct {
    const char* nome;
    qint64 numero;
  } linhas[] = {{"A", 50}, {"B", 99}, {"C", 99}};
  for (const auto& l : linhas) {
    SCOPED_TRACE(l.nome);
    auto campo = [&](const char* coluna) {
      return Valor(QStringLiteral("SELECT %1 FROM TSTCONF WHERE NOME = '%2'").arg(QLatin1String(coluna), QLatin1String(l.nome)));
    };
    EXPECT_EQ(campo("NUMERO").toLongLong(), l.numero);
    EXPECT_FALSE(campo("VALOR").isNull());
    EXPECT_DOUBLE_EQ(campo("VALOR").toDouble(), 0);
    EXPECT_EQ(campo("CODBAI").toString(), QStringLiteral("0"));
    EXPECT_EQ(campo("CODEND").toString(), QStringLiteral("0"));
    EXPECT_TRUE(campo("DATAZERO").isNull()) << "the default's zero date is no date";
    EXPECT_EQ(campo("DATAPAD").toDate(), QDate(2024, 2, 29));
  }
  // One detailed line per mapping row of every sheet row.
  for (int linha = 2; linha <= 4; ++linha)
    EXPECT_EQ(Log().filter(QStringLiteral("Gravado Linha: %1. ## coluna: ").arg(linha)).size(), 8) << linha;
  EXPECT_TRUE(Log().contains(QStringLiteral("Gravado Linha: 3. ## coluna: VALOR - conteúdo: [0]")));
}

// A row that fails after its columns were computed (here its key finds no
// free code) is logged with the source of the last mapping row, the row
// being current then, even when that row has no source.
TEST_P(ConformidadeImportacaoTest, FailureAfterTheColumnsNamesTheLastMappingRow) {
  dm->dba.ExecSQL(QStringLiteral("CREATE TABLE TSTFIM (CODIGO INTEGER NOT NULL, NOME VARCHAR(40) NOT NULL, "
                                 "OBS VARCHAR(20), PRIMARY KEY (CODIGO))"));
  dm->dba.Catalog().Invalidate();
  dm->dba.ExecSQL(QStringLiteral(
      "INSERT INTO TGFNUM (ARQUIVO, CODEMP, SERIE, ULTCOD, ULTNOTATALAO) VALUES ('TSTFIM', 1, 'E', 5, 5)"));
  auto d = Planilha(Pasta({QStringLiteral("Nome")}, {{QStringLiteral("A")}}), QStringLiteral("TSTFIM"));
  MapeiaPlanilha(*d, "CODIGO", "COLUNA_PLANILHA", "PK");
  MapeiaPlanilha(*d, "NOME", "COLUNA_PLANILHA", "Nome");
  d->btnOKClick();
  EXPECT_EQ(Conta(QStringLiteral("SELECT COUNT(*) FROM TSTFIM")), 0);
  const QStringList fim = Log().filter(QStringLiteral("NEXTVAL."));
  ASSERT_EQ(fim.size(), 1) << Log().join('\n').toStdString();
  EXPECT_TRUE(fim.first().endsWith(QStringLiteral("NEXTVAL. - "))) << fim.first().toStdString();
}

// The progress window of an import stands in the centre of the main window,
// wherever the import dialog is.
TEST_P(ConformidadeImportacaoTest, ProgressWindowIsCentredOnTheMainWindow) {
  QWidget principal;
  principal.setGeometry(300, 200, 1000, 700);
  TfrmImpArqDelim dialogo(&principal);
  dialogo.setGeometry(0, 0, 400, 300);
  dialogo.frmInforma->Mostra();
  const QPoint centro = dialogo.frmInforma->frameGeometry().center();
  dialogo.frmInforma->hide();
  // Within the window frame's few pixels of the main window's centre, far
  // from the dialog's.
  EXPECT_LE((centro - principal.frameGeometry().center()).manhattanLength(), 20)
      << centro.x() << "," << centro.y();
  EXPECT_GT((centro - dialogo.frameGeometry().center()).manhattanLength(), 200);
}

}  // namespace conformidade_importacao_test

using namespace conformidade_importacao_test;

// The pre-configuration of each of the three dialogs, in its own section of
// "PreConfig.ini": offered when the dialog is shown (No keeps the catalogue
// rows), loaded up to a row with fewer fields than the dialog's layout (the
// rows before it and the fields it has stay, the load fails there), and
// never offered to a dialog of another kind.
TEST_P(ConformidadeImportacaoTest, PreConfigurationOfEveryDialog) {
  struct Caso {
    Dialogo tipo;
    const char* secao;
    const char* campo;      // the field that takes the source
    const char* codigo;     // a whole row, then a short one, then a whole one
    const char* nome;
    const char* valor;
    const char* codigoLido;
    const char* nomeLido;
  } const casos[] = {
      {Dialogo::Delimitado, "TSTIMPCvs", "POSICAO", "|1|||", "|2|", "|3|||", "1", "2"},
      {Dialogo::Posicionado, "TSTIMPTxt", "POSICAO_INICIAL", "|1|1|||", "|2|", "|3|1|||", "1", "2"},
      {Dialogo::Planilha, "TSTIMP", "COLUNA_PLANILHA", "|PK|||N|", "|Nome|", "|Valor|||N|", "PK", "Nome"},
  };
  const QString planilha = Pasta({QStringLiteral("Nome"), QStringLiteral("Valor")}, {{QStringLiteral("A"), 1.0}});
  const QString texto = Arquivo(QStringLiteral("a.txt"), {QStringLiteral("1;A")});
  // A dialog of the kind on TSTIMP, shown (a failure of the show is returned).
  struct Janela {
    std::unique_ptr<TfrmImpTexto> texto;
    std::unique_ptr<TfrmImpPlanilha> planilha;
    QString falha;
    db::MemoryTable& Mapa() { return texto ? *texto->rxmDados : *planilha->rxmDados; }
  };
  auto mostra = [&](Dialogo tipo) {
    Janela j;
    if (tipo == Dialogo::Planilha) {
      j.planilha = std::make_unique<TfrmImpPlanilha>();
      j.planilha->ArquivoOrigem = planilha;
      j.planilha->TabelaDestino = QStringLiteral("TSTIMP");
      j.planilha->IndiceAba = 0;
    } else {
      if (tipo == Dialogo::Delimitado) {
        auto delimitado = std::make_unique<TfrmImpArqDelim>();
        delimitado->Delimitador = QStringLiteral(";");
        j.texto = std::move(delimitado);
      } else {
        j.texto = std::make_unique<TfrmImpArqPosic>();
      }
      j.texto->ArquivoOrigem = texto;
      j.texto->TabelaDestino = QStringLiteral("TSTIMP");
    }
    j.falha = dvtest::MensagemDe([&] { j.texto ? j.texto->FormShow() : j.planilha->FormShow(); });
    return j;
  };
  auto lido = [](Janela& j, const char* coluna, const char* campo) {
    EXPECT_TRUE(j.Mapa().Locate(QStringLiteral("COLUNA"), {QString::fromLatin1(coluna)})) << coluna;
    const QString valor = j.Mapa().FieldByName(QString::fromLatin1(campo)).AsString();
    return valor == QLatin1String("0") ? QString() : valor;  // a position of 0 is no position
  };
  const QString pergunta = QStringLiteral("Já existe uma pre-configuração para a tabela TSTIMP. Deseja carregar ? ");

  for (const Caso& c : casos) {
    SCOPED_TRACE(c.secao);
    QFile::remove(ArqPreConfig);
    {
      os::IniFile ini(ArqPreConfig);
      ini.WriteString(c.secao, "CODIGO", c.codigo);
      ini.WriteString(c.secao, "NOME", c.nome);
      ini.WriteString(c.secao, "VALOR", c.valor);
    }
    script.script.shown.clear();
    script.script.Push(ui::mrNo);
    Janela recusada = mostra(c.tipo);
    EXPECT_TRUE(recusada.falha.isEmpty()) << recusada.falha.toStdString();
    EXPECT_EQ(Mensagens(), QStringList{pergunta});
    EXPECT_TRUE(lido(recusada, "CODIGO", c.campo).isEmpty());

    script.script.Push(ui::mrYes);
    Janela aceita = mostra(c.tipo);
    EXPECT_FALSE(aceita.falha.isEmpty());
    EXPECT_EQ(lido(aceita, "CODIGO", c.campo), QString::fromLatin1(c.codigoLido));
    EXPECT_EQ(lido(aceita, "NOME", c.campo), QString::fromLatin1(c.nomeLido));
    EXPECT_TRUE(lido(aceita, "VALOR", c.campo).isEmpty());

    // The sections of the other dialogs of the same table are not this one's.
    QFile::remove(ArqPreConfig);
    {
      os::IniFile ini(ArqPreConfig);
      for (const Caso& outro : casos)
        if (outro.tipo != c.tipo) ini.WriteString(outro.secao, "CODIGO", outro.codigo);
    }
    script.script.shown.clear();
    Janela outra = mostra(c.tipo);
    EXPECT_TRUE(outra.falha.isEmpty()) << outra.falha.toStdString();
    EXPECT_TRUE(Mensagens().isEmpty());
    EXPECT_TRUE(lido(outra, "CODIGO", c.campo).isEmpty());
  }
}

// An amount goes into a DECIMAL(15,2) column rounded once, to the column's
// places, from the value as its source gives it: a typed text from its
// digits, a workbook number from the shortest text that reads back to the
// same double. Taking it first to nine places would make 1,0049999999 a
// half and store 1,01.
namespace conformidade_importacao_test {
struct ValorArredondado {
  const char* texto;     // as typed (regional format)
  double numero;         // the same as a workbook number cell
  const char* guardado;  // what the column keeps
};
const ValorArredondado kArredondados[] = {
    {"1,0049999999", 1.0049999999, "1.00"},   {"-1,0049999999", -1.0049999999, "-1.00"},
    {"2,6749999999", 2.6749999999, "2.67"},   {"1,005", 1.005, "1.01"},
    {"123456789,125", 123456789.125, "123456789.13"},
};
}  // namespace conformidade_importacao_test

TEST_P(ConformidadeImportacaoTest, AnAmountIsRoundedOnceToTheColumnsPlacesOnEveryRoad) {
  enum class Estrada { Delimitada, Posicionada, PlanilhaNumero, PlanilhaTexto };
  const std::pair<Estrada, const char*> estradas[] = {{Estrada::Delimitada, "delimited"},
                                                      {Estrada::Posicionada, "fixed-width"},
                                                      {Estrada::PlanilhaNumero, "workbook number"},
                                                      {Estrada::PlanilhaTexto, "workbook text"}};
  for (const auto& [estrada, nome] : estradas) {
    SCOPED_TRACE(nome);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    const int n = static_cast<int>(std::size(kArredondados));
    if (estrada == Estrada::Delimitada || estrada == Estrada::Posicionada) {
      QStringList linhas;
      for (int i = 0; i < n; ++i) {
        const QString v = QLatin1String(kArredondados[i].texto);
        linhas << (estrada == Estrada::Delimitada ? QStringLiteral("%1;N%1;%2").arg(i + 1).arg(v)
                                                  : QStringLiteral("%1N%1%2").arg(i + 1).arg(v.rightJustified(20)));
      }
      std::unique_ptr<TfrmImpTexto> d;
      if (estrada == Estrada::Delimitada) {
        auto delimitado = std::make_unique<TfrmImpArqDelim>();
        delimitado->Delimitador = QStringLiteral(";");
        d = std::move(delimitado);
      } else {
        d = std::make_unique<TfrmImpArqPosic>();
      }
      d->ArquivoOrigem = Arquivo(QStringLiteral("valores%1.txt").arg(static_cast<int>(estrada)), linhas);
      d->TabelaDestino = QStringLiteral("TSTIMP");
      d->FormShow();
      if (estrada == Estrada::Delimitada) {
        Mapeia(*d, QStringLiteral("CODIGO"), QStringLiteral("POSICAO"), 1);
        Mapeia(*d, QStringLiteral("NOME"), QStringLiteral("POSICAO"), 2);
        Mapeia(*d, QStringLiteral("VALOR"), QStringLiteral("POSICAO"), 3);
      } else {
        auto fatia = [&](const char* coluna, int inicio, int comprimento) {
          Mapeia(*d, QLatin1String(coluna), QStringLiteral("POSICAO_INICIAL"), inicio);
          Mapeia(*d, QLatin1String(coluna), QStringLiteral("COMPRIMENTO"), comprimento);
        };
        fatia("CODIGO", 1, 1);
        fatia("NOME", 2, 2);
        fatia("VALOR", 4, 20);
      }
      d->btnOKClick();
    } else {
      QFile::remove(pasta.filePath(QStringLiteral("$dados.xls")));  // left by the other workbook road
      QList<QVariantList> linhas;
      for (int i = 0; i < n; ++i)
        linhas << QVariantList{i + 1, QStringLiteral("N%1").arg(i + 1),
                               estrada == Estrada::PlanilhaNumero ? QVariant(kArredondados[i].numero)
                                                                  : QVariant(QLatin1String(kArredondados[i].texto))};
      auto d = Planilha(Pasta({QStringLiteral("Codigo"), QStringLiteral("Nome"), QStringLiteral("Valor")}, linhas),
                        QStringLiteral("TSTIMP"));
      MapeiaPlanilha(*d, "CODIGO", "COLUNA_PLANILHA", "Codigo");
      MapeiaPlanilha(*d, "NOME", "COLUNA_PLANILHA", "Nome");
      MapeiaPlanilha(*d, "VALOR", "COLUNA_PLANILHA", "Valor");
      d->btnOKClick();
    }
    ASSERT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(kArredondados[i].texto);
      EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM TSTIMP WHERE CODIGO = %1 AND VALOR = %2")
                          .arg(i + 1)
                          .arg(QLatin1String(kArredondados[i].guardado)))
                    .toInt(),
                1)
          << Valor(QStringLiteral("SELECT VALOR FROM TSTIMP WHERE CODIGO = %1").arg(i + 1)).toString().toStdString();
    }
  }
}

// A boolean typed as a value (a BOOLERR record, or the constant TRUE or
// FALSE that LibreOffice stores as a formula) reads as the text of a boolean
// result, from every producer: a text column takes it as it stands and a
// translation maps it.
TEST_P(ConformidadeImportacaoTest, BooleanCellsImportAsTheirTextFromEveryProducer) {
  for (const char* produtor : {"xlwt.xls", "libreoffice.xls", "gnumeric8.xls"}) {
    SCOPED_TRACE(produtor);
    dm->dba.ExecSQL(QStringLiteral("DELETE FROM TSTIMP"));
    const QString arquivo = pasta.filePath(QLatin1String(produtor));
    QFile::remove(arquivo);
    ASSERT_TRUE(QFile::copy(dvtest::PastaFixtures() + QStringLiteral("/booleanos/") + QLatin1String(produtor), arquivo));
    QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
    auto d = Planilha(arquivo, QStringLiteral("TSTIMP"));
    MapeiaPlanilha(*d, "CODIGO", "COLUNA_PLANILHA", "Codigo");
    MapeiaPlanilha(*d, "NOME", "COLUNA_PLANILHA", "Ativo");
    MapeiaPlanilha(*d, "ATIVO", "COLUNA_PLANILHA", "Ativo");
    MapeiaPlanilha(*d, "ATIVO", "DE_PARA", "TRUE>S;FALSE>N");
    d->btnOKClick();
    ASSERT_EQ(Mensagens().last(), QStringLiteral("Importação concluída com sucesso.")) << Log().join('\n').toStdString();
    const std::tuple<int, const char*, const char*> esperadas[] = {{1, "TRUE", "S"}, {2, "FALSE", "N"}, {3, "TRUE", "S"}};
    for (const auto& [codigo, texto, ativo] : esperadas) {
      EXPECT_EQ(Valor(QStringLiteral("SELECT NOME FROM TSTIMP WHERE CODIGO = %1").arg(codigo)).toString(), QLatin1String(texto));
      EXPECT_EQ(Valor(QStringLiteral("SELECT ATIVO FROM TSTIMP WHERE CODIGO = %1").arg(codigo)).toString(), QLatin1String(ativo));
    }
  }
}
