"""classify on the partitions of a Dask DataFrame, computed by two worker processes."""
import pandas as pd
import pytest

import qelvo
from conftest import generate

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


# distributed 2022.12 starts its event loop in a way that tornado now deprecates.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_partitions_on_two_workers_get_the_single_process_codes(tmp_path):
    # Unquoted records only: Dask cuts the file into partitions at line breaks, also inside quotes.
    source = generate(tmp_path / "million.csv", 1_000_000, 11, plain=True)
    single = qelvo.classify(pd.read_csv(source, header=None, dtype=str, keep_default_na=False))

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            frame = dd.read_csv(source, header=None, dtype=str, keep_default_na=False, blocksize=16_000_000)
            assert frame.npartitions > 4
            codes = frame.map_partitions(qelvo.classify, meta=(None, "object"))
            parts = client.compute(codes.to_delayed())
            distributed.wait(parts)
            workers = {who for who_list in client.who_has(parts).values() for who in who_list}
            result = pd.concat(client.gather(parts), ignore_index=True)
    assert len(workers) == 2, "both workers classified partitions"
    assert result.tolist() == single.tolist()
