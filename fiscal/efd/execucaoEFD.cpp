#include "fiscal/efd/execucaoEFD.h"

#include "base/DmTSI.h"
#include "base/servicos/IDmNumeracao.h"
#include "fiscal/efd/documentos.h"
#include "fiscal/efd/fonteBloco0Banco.h"
#include "platform/db/Connection.h"

namespace efd {

ResultadoEFD ExecutaEFD(TDmTSI& dm, const PedidoEFD& pedido) {
  const int codemp = pedido.codemp;
  const OpcoesEFD& opcoes = pedido.opcoes;
  db::ReadSnapshot leitura(dm.dba);
  const ConfiguracaoEFD cfg = CarregaConfiguracao(dm.dba, codemp);
  FonteBloco0Banco fonte(dm.dba, codemp, [codemp](const ProdutoEFD& p) {
    return num::Decimal::De(RegistroDmNumeracao::Instancia().AliquotaICMSConsumidor(
        static_cast<int>(p.codprod), static_cast<int>(p.codGrupoProd), codemp));
  });
  fonte.MascaraListaServico = dm.HierListaServico.Mascara;
  fonte.LarguraListaServico = dm.HierListaServico.Largura;
  const ResultadoEFD r = GeraEmpresa(cfg, fonte, opcoes, codemp, pedido.progresso, {}, [&](EscritorEFD& w) {
    ParametrosDocumentos p = CarregaParametrosDocumentos(dm, dm.dba, codemp);
    AplicaOpcoes(p, opcoes);
    auto d = std::make_unique<DocumentosEFD>(dm, dm.dba, w, codemp, opcoes.inicio, opcoes.fim, opcoes.uf, p);
    if (pedido.apuracao) d->UsaApuracao(pedido.apuracao);
    d->DefineInventario(opcoes.inventario, dm.ParamTexto(QStringLiteral("EFDH010")).toUpper());
    return d;
  });
  leitura.Commit();
  return r;
}

}  // namespace efd
